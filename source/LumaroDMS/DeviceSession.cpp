/*
 * Answers the HTTP requests of one connection. OnRequest walks the dispatch table and calls the
 * answer method of the first matching row, which writes the response through the connection.
 * Answers that finish later leave something behind in the session: a pending SOAP request, a media
 * streamer or subscribers held back until their answer has been written. OnSendNext and OnClose
 * then move these on or let them go.
 */
#include "LumaroDMS/DeviceSession.h"

#include "common/TraceLog.h"
#include "upnp/description/ServiceDescriptions.h"
#include "upnp/soap/SoapControl.h"
#include "upnp/soap/SoapFault.h"

#include <string>
#include <utility>

namespace {

constexpr char DescriptionHeaders[] =
    "\r\nCONTENT-TYPE:  text/xml; charset=\"utf-8\"\r\nServer: WINDOWS, UPnP/1.0, Intel MicroStack/1.0.1783";

// Status 404 with "File Not Found" starts the answer with "HTTP/1.1 404 File Not Found"; the zero
// Content-Length tells the client that no body follows.
std::string ErrorAnswer(int status, std::string_view reason)
{
    return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason)
        + "\r\nServer: WINDOWS, UPnP/1.0, Intel MicroStack/1.0.1783\r\nContent-Length: 0\r\n\r\n";
}

// The length is the byte size of the stored text, which is sent unchanged, so head and body agree.
// The head passes false because the body is still to come; the second call passes true to end the
// answer.
void SendServiceDescription(WebConnection& connection, UpnpServiceIndex service)
{
    const std::string& text = ServiceDescriptionText(service);
    connection.SendRaw("HTTP/1.1 200  OK\r\nCONTENT-TYPE:  text/xml; charset=\"utf-8\"\r\n"
                       "Server: WINDOWS, UPnP/1.1, Intel MicroStack/1.0.1783\r\nContent-Length: "
                           + std::to_string(text.size()) + "\r\n\r\n",
                       false);
    connection.SendRaw(text, true);
}

// Logged for every request of the method before its row's own line.
struct ReceivedLog {
    std::string_view method;
    // Handed to the trace log through data(), without its length, so the text must end in a null,
    // as a string literal does.
    std::wstring_view log;
};

constexpr ReceivedLog ReceivedLogs[] = {
    {"HEAD", L"UPnP: Received HTTP HEAD request"},
    {"GET", L"UPnP: Received HTTP GET request"},
};

}

using Session = DeviceSession;

// The order matters, because the first match wins: a row with an empty path must follow the exact
// paths of its method, and the row with both fields empty must stay last. A GET of "/x" passes the
// four exact GET rows and ends at the 404 row, before the 400 row can match.
const Session::Row DeviceSession::DispatchTable[] = {
    {"HEAD", "/", &Session::SendDescriptionHead, L"UPnP: Send response header only for /"},
    {"HEAD", "/ConnectionManager/scpd.xml", &Session::SendDescriptionHead,
     L"UPnP: Send response header only for /ConnectionManager/scpd.xml"},
    {"HEAD", "/ContentDirectory/scpd.xml", &Session::SendDescriptionHead,
     L"UPnP: Send response header only for /ContentDirectory/scpd.xml"},
    {"HEAD", "/PersonalVideoRecorder/scpd.xml", &Session::SendDescriptionHead,
     L"UPnP: Send response header only for /PersonalVideoRecorder/scpd.xml"},
    {"HEAD", "", &Session::SendNotFound, L"UPnP: Invalid HEAD request"},
    {"GET", "/", &Session::SendDescription, L"UPnP: Send response for device description"},
    {"GET", "/ConnectionManager/scpd.xml", &Session::SendConnectionManagerScpd,
     L"UPnP: Send response for ConnectionManager/scpd.xml"},
    {"GET", "/ContentDirectory/scpd.xml", &Session::SendContentDirectoryScpd,
     L"UPnP: Send response for ContentDirectory/scpd.xml"},
    {"GET", "/PersonalVideoRecorder/scpd.xml", &Session::SendPvrScpd, L""},
    {"GET", "", &Session::SendNotFound, L"UPnP: Invalid GET request"},
    {"POST", "", &Session::AnswerControl, L""},
    {"SUBSCRIBE", "", &Session::AnswerSubscribe, L"UPnP: Received HTTP SUBSCRIBE request"},
    {"UNSUBSCRIBE", "", &Session::AnswerUnsubscribe, L"UPnP: Received HTTP UNSUBSCRIBE request"},
    {"", "", &Session::SendBadRequest, L"UPnP: Invalid Request"},
};

DeviceSession::DeviceSession(std::shared_ptr<UPnPStack> stack, std::shared_ptr<ServerState> serverState,
                             std::shared_ptr<SoapActionQueue> actionQueue)
        : stack_(std::move(stack)),
          serverState_(std::move(serverState)),
          actionQueue_(std::move(actionQueue))
{}

void DeviceSession::OnRequest(WebConnection& connection, const HttpMessage& request)
{
    // A GET of "/" therefore logs two lines, the general one here and then its row's own.
    for (const ReceivedLog& received : ReceivedLogs) {
        if (received.method == request.method)
            GetTraceLog().Info(received.log.data());
    }
    for (const Row& row : DispatchTable) {
        if ((row.method.empty() || row.method == request.method) && (row.path.empty() || row.path == request.path)) {
            if (!row.log.empty())
                GetTraceLog().Info(row.log.data());
            (this->*row.answer)(connection, request);
            // Without this return the wildcard rows further down would match too and send a second
            // answer on the connection.
            return;
        }
    }
}

// The web layer refuses lower-case and unknown methods before any row could see them.
void DeviceSession::OnBadRequest(WebConnection& connection, const HttpMessage& partial)
{
    // This path does not go through the table, so it logs the line of the table's last row itself.
    GetTraceLog().Info(L"UPnP: Invalid Request");
    SendBadRequest(connection, partial);
}

// Shared by all four HEAD rows with an exact path, so the device description and the service
// descriptions get the same head.
void DeviceSession::SendDescriptionHead(WebConnection& connection, const HttpMessage&)
{
    connection.SendStreamHead(200, "OK", DescriptionHeaders);
    // No body, not even a terminating chunk: it would corrupt the next response.
    connection.SendRaw("", true);
}

void DeviceSession::SendDescription(WebConnection& connection, const HttpMessage&)
{
    connection.SendStreamHead(200, "OK", DescriptionHeaders);
    connection.SendBody(stack_->Description(), true);
}

void DeviceSession::SendConnectionManagerScpd(WebConnection& connection, const HttpMessage&)
{
    SendServiceDescription(connection, usiConnectionManager);
}

void DeviceSession::SendContentDirectoryScpd(WebConnection& connection, const HttpMessage&)
{
    SendServiceDescription(connection, usiContentDirectory);
}

void DeviceSession::SendPvrScpd(WebConnection& connection, const HttpMessage&)
{
    SendServiceDescription(connection, usiPersonalVideoRecorder);
}

void DeviceSession::AnswerSubscribe(WebConnection& connection, const HttpMessage& request)
{
    // A new subscriber's NOTIFYs leave only after this answer, and with it the SID, has been
    // written whole: at once, or when the connection's queue has drained or it closed.
    std::shared_ptr<EventSubscriber> held;
    // The call sets held when a subscriber has to wait for this answer; if it stays null there is
    // nothing to release later.
    const std::string answer = stack_->Subscriptions().AnswerSubscribe(request, connection.PeerAddress(), &held);
    const SendResult result = connection.SendRaw(answer, true);
    if (!held)
        return;
    // The answer is still waiting in the connection, so the subscriber is parked until OnSendNext
    // or OnClose. Any other result means there is nothing to wait for, and it is released straight
    // away.
    if (result == SendResult::Queued)
        heldSubscribers_.push_back(std::move(held));
    else
        stack_->ReleaseHeldAfterPause(std::move(held));
}

void DeviceSession::ReleaseHeldSubscribers()
{
    // The exchange empties the member before the loop starts, so each parked entry is released
    // once and the list being walked cannot change if a release leads back here.
    for (const std::shared_ptr<EventSubscriber>& subscriber : std::exchange(heldSubscribers_, {}))
        stack_->ReleaseHeldAfterPause(subscriber);
}

void DeviceSession::AnswerUnsubscribe(WebConnection& connection, const HttpMessage& request)
{
    connection.SendRaw(stack_->Subscriptions().AnswerUnsubscribe(request), true);
}

void DeviceSession::SendNotFound(WebConnection& connection, const HttpMessage&)
{
    connection.SendRaw(ErrorAnswer(404, "File Not Found"), true);
}

void DeviceSession::SendBadRequest(WebConnection& connection, const HttpMessage&)
{
    connection.SendRaw(ErrorAnswer(400, "Bad Request"), true);
}

void DeviceSession::AnswerControl(WebConnection& connection, const HttpMessage& request)
{
    // The queue is null when the session was made without a content source; the POST then gets a
    // SOAP fault at once. Otherwise the weak reference to the accepted request is kept so that
    // OnClose can detach it.
    if (actionQueue_)
        pendingRequest_ = AcceptSoapControl(connection, request, stack_->Server().Port(), *actionQueue_);
    else
        connection.SendRaw(SoapFaultAnswer(SoapActionFailed, "action failed"), true);
}

void DeviceSession::OnClose(WebConnection&)
{
    ReleaseHeldSubscribers();
    // The lock yields null when no request was accepted or the last one is already gone. A request
    // that still exists may outlive this connection in the queue, so it has to be told to let go
    // of it.
    if (const std::shared_ptr<SoapRequest> pending = pendingRequest_.lock())
        pending->Detach();
    streamer_.reset();
}

void DeviceSession::OnSendNext(WebConnection&)
{
    // Held subscribers go first, since this call means that the queued answer has left; after that
    // the streamer, if there is one, supplies the next piece of a media answer.
    ReleaseHeldSubscribers();
    if (streamer_)
        streamer_->SendNext();
}
