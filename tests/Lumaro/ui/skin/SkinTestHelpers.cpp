/*
 * Implements what the skin tests share: a lookup in a fixed table, XML parsing, access to the
 * trace log, and an effect that notes its calls. The parsing and log helpers report problems as
 * gtest failures, so they show up in the calling test. The calls that the effect notes go through
 * Record into a vector owned by the test, which lets several effects and their clones share one
 * sequence.
 */
#include "Lumaro/ui/skin/SkinTestHelpers.h"

#include "Lumaro/ui/skin/StyleParser.h"
#include "common/ProductKeyValues.h"
#include "common/TraceLog.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <mutex>

namespace skin_test {

// An unknown name gives null, which lets the parser try the next resolver. A found path is a new
// task-memory string that the caller must free.
wchar_t* TableResolver::Resolve(const wchar_t* name)
{
    const auto found = paths_.find(name);
    if (found == paths_.end())
        return nullptr;
    wchar_t* path = nullptr;
    StoreTaskString(&path, found->second);
    return path;
}

ComPtr<IXMLDOMElement> ParseElement(const std::wstring& xml)
{
    ComPtr<IXMLDOMDocument2> document;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    ComPtr<IXMLDOMElement> element;
    EXPECT_EQ(CreateDomDocument(&document), S_OK);
    // loadXML answers S_FALSE for text that does not parse, so testing for plain success would let
    // it through.
    if (document && document->loadXML(xml.c_str(), &loaded) == S_OK && loaded)
        document->get_documentElement(&element);
    EXPECT_TRUE(element) << "does not parse";
    return element;
}

std::string SkinTraceLogText()
{
    // The process id keeps test programs that run at the same time out of each other's logs.
    static const std::wstring program = L"LumaroSkinTest" + std::to_wstring(::getpid());
    static std::once_flag started;
    std::call_once(started, [] {
        // The switch is written before tracing starts, so that the log is already enabled.
        EXPECT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, (program + L"Log").c_str(), 1), ERROR_SUCCESS);
        StartTracing(program);
    });
    return test_support::ReadText(GetTraceLogPath(program));
}

std::wstring TextOf(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring(L"(null)");
}

// The running flag is not copied, so a clone of a running effect starts out stopped.
HRESULT RecordingEffect::Clone(IEffect** effect)
{
    ComPtr<RecordingEffect> copy = MakeComObject<RecordingEffect>(log_, name_, scale_, offset_);
    copy->highlight = highlight;
    *effect = copy.Detach();
    return S_OK;
}

HRESULT RecordingEffect::Start(LONG kind)
{
    running = true;
    return Record("start " + std::to_string(kind));
}

HRESULT RecordingEffect::Stop()
{
    running = false;
    return Record("stop");
}

HRESULT RecordingEffect::IsRunning(LONG* answer)
{
    *answer = running ? 1 : 0;
    return S_OK;
}

HRESULT RecordingEffect::ApplyTransform(float* matrix)
{
    // Just these two elements are written, so the caller must pass a matrix that is already
    // filled, such as the identity.
    matrix[0] = scale_;
    matrix[12] = offset_;
    return S_OK;
}

HRESULT RecordingEffect::ApplyAlpha(float*, float*, float*, float* alpha)
{
    *alpha *= 0.5f;
    return Record("alpha");
}

HRESULT RecordingEffect::ApplyHighlight(float*, float*, float*, float*, ImageTexture** image)
{
    // Without a highlight the caller's image pointer is left as it was. A highlight is handed out
    // without taking a reference.
    if (highlight)
        *image = highlight;
    return S_OK;
}

HRESULT RecordingEffect::Record(const std::string& what)
{
    log_.push_back(name_ + " " + what);
    return S_OK;
}

} // namespace skin_test
