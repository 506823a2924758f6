#pragma once
// Reads one SOAP response into its action: Envelope, Body, the response element, then
// the out-arguments in any order (local names, compared exactly). Each argument's text
// is parsed into its member; a streamed Result's text goes, while it arrives, as UTF-8
// into a Result pipe that a second pool job parses as DIDL-Lite, handing each object to
// the action's receiver. A repeated out-argument fails the parse (E_INVALIDARG), and so
// does a Result job that cannot be submitted (E_FAIL); text inside elements nested in an
// argument is not collected; other elements are ignored.
#include "platform/kernel/Handle.h"
#include "platform/xml/SaxContentHandler.h"
#include "upnp/soap/SoapPipeStream.h"
#include "upnp/soap/SoapWorkerPool.h"
#include "upnp/soap/UpnpActionTable.h"

#include <span>
#include <string>
#include <vector>

class DidlObjectSink;
class UpnpAction;

class SoapResponseHandler final : public SaxContentHandler, public SoapJob {
public:
    explicit SoapResponseHandler(UpnpAction& action);

    // After the envelope's parse, whether it failed or not: the rest of the Result's text
    // and its end, so that the Result job reads all that came and ends. A failed answer
    // still hands on the objects it completed; a cancelled one closed the Result already.
    void FinishResult();
    // Stops the Result job's reader (it fails with E_ABORT).
    void CloseResult();
    // Waits for the Result job when one was started.
    void WaitForResultJob();
    bool AllArgumentsSeen() const;

    // The Result job.
    void Run() override;

    HRESULT startElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localLength,
                         const wchar_t* qName, int qNameLength, ISAXAttributes* attributes) override;
    HRESULT endElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localLength,
                       const wchar_t* qName, int qNameLength) override;
    HRESULT characters(const wchar_t* text, int length) override;

private:
    enum State { OutsideEnvelope, InEnvelope, InBody, InResponse, InArgument };

    // The index of the out-argument with that name, or -1.
    int FindArgument(std::wstring_view name) const;
    HRESULT StartResultJob(int index);
    // Hands the Result text gathered so far to the Result pipe.
    HRESULT FlushResult();

    UpnpAction& action_;
    std::span<const UpnpArgument> arguments_;
    std::vector<bool> seen_;
    std::wstring text_;
    State state_ = OutsideEnvelope;
    int depth_ = 0;
    bool streaming_ = false;
    SoapPipeStream resultPipe_;
    std::string pendingResult_;
    DidlObjectSink* receiver_ = nullptr;
    UniqueHandle resultDone_;
};
