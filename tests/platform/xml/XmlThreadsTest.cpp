/*
 * Runs the DOM, the SAX reader and the XML writer on several threads at once, to show that parsers
 * working side by side do not mix their data. Each worker builds documents marked with its own
 * thread and round number and checks what comes back against that mark. The threads share just two
 * atomic counters, one to start together and one to count failed rounds.
 */
#include "XmlTestHelpers.h"

#include "platform/xml/XmlWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {
// Thread 3 in round 7 writes 3007 into each item, so the last one reads "3007 & 49" once parsed.
// With fewer than 1000 rounds no two documents carry the same number, and text leaking between
// threads would show.
std::wstring DocumentFor(int thread, int round)
{
    std::wstring document = L"<list owner=\"" + std::to_wstring(thread) + L"\" xmlns:x=\"urn:x\">";
    for (int i = 0; i < 50; ++i)
        document += L"<x:item n=\"" + std::to_wstring(i) + L"\">" + std::to_wstring(thread * 1000 + round) + L" &amp; "
            + std::to_wstring(i) + L"</x:item>";
    return document + L"</list>";
}

// Parses the thread's document with the DOM, the reader and the writer; true when every
// result is the one expected of that thread and round.
bool ParseOnce(int thread, int round)
{
    std::wstring document = DocumentFor(thread, round);
    std::wstring expectedLast = std::to_wstring(thread * 1000 + round) + L" & 49";

    ComPtr<IXMLDOMDocument2> dom;
    VARIANT_BOOL success = VARIANT_FALSE;
    // The query prefix y is bound to the URI that the document binds to x, so the selection has to
    // match by namespace and not by prefix.
    if (FAILED(CreateDomDocument(&dom)) || dom->loadXML(document.c_str(), &success) != S_OK
        || FAILED(dom->setProperty(L"SelectionNamespaces", Variant(L"xmlns:y='urn:x'"))))
        return false;
    ComPtr<IXMLDOMNode> last;
    BSTR text = nullptr;
    if (dom->selectSingleNode(L"/list/y:item[@n='49']", &last) != S_OK || FAILED(last->get_text(&text)))
        return false;
    if (TakeBstr(text) != expectedLast)
        return false;

    ComPtr<RecordingHandler> handler = MakeComObject<RecordingHandler>();
    ComPtr<ISAXXMLReader> reader;
    if (FAILED(CreateSaxXmlReader(&reader)) || FAILED(reader->putContentHandler(handler.Get()))
        || reader->parse(Variant(std::wstring_view(document))) != S_OK)
        return false;
    // That is 157 events: locator and startDocument, prefix and list start, three for each of 50
    // items, list end and endPrefix, then endDocument. Counted back from the end, the fifth is the
    // last item's text, merged into one event although it contains an entity.
    if (handler->events.size() != 2 + 2 + 50 * 3 + 2 + 1
        || handler->events[handler->events.size() - 5] != L"chars " + expectedLast)
        return false;

    // The same reader parses again with the writer as its content handler, which also covers reuse
    // of a reader.
    ComPtr<IMXWriter> writer;
    ComPtr<ISAXContentHandler> writerHandler;
    ComPtr<CollectingStream> output = MakeComObject<CollectingStream>();
    if (FAILED(CreateMxXmlWriter(&writer)) || FAILED(writer->put_omitXMLDeclaration(VARIANT_TRUE))
        || FAILED(writer->put_byteOrderMark(VARIANT_FALSE)) || FAILED(writer->put_encoding(L"UTF-8"))
        || FAILED(writer->put_output(Variant(static_cast<IUnknown*>(output.Get()))))
        || FAILED(writer.As(&writerHandler)) || FAILED(reader->putContentHandler(writerHandler.Get()))
        || reader->parse(Variant(std::wstring_view(document))) != S_OK)
        return false;
    // The reader reports the declaration through startPrefixMapping, so the writer leaves it out.
    std::wstring expected = document;
    expected.erase(expected.find(L" xmlns:x=\"urn:x\""), 16);
    // The document is pure ASCII, so narrowing each character gives its UTF-8 bytes.
    return output->bytes == std::string(expected.begin(), expected.end());
}
}

TEST(XmlThreadsTest, EightThreadsParseDifferentDocumentsAtOnce)
{
    constexpr int threads = 8;
    constexpr int rounds = 40;
    std::atomic<int> failures{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, &failures, &ready] {
            ++ready;
            // Holds each worker until all eight have checked in, so the parses overlap instead of
            // running one after another.
            while (ready < threads)
                std::this_thread::yield();
            for (int round = 0; round < rounds; ++round)
                if (!ParseOnce(t, round))
                    ++failures;
        });
    }
    // Joining first makes the failure count final and keeps the captured counters alive while
    // workers use them.
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(0, failures.load());
}
