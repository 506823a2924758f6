/*
 * Builds the whole fault answer, head and envelope, as one string that can be sent raw.
 */
#include "upnp/soap/SoapFault.h"

std::string SoapFaultAnswer(int code, std::string_view text)
{
    std::string envelope = "<s:Envelope\r\n xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><s:Fault>"
                           "<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                           "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>";
    // The text is inserted without escaping, so it must already be valid as XML character data.
    envelope.append(std::to_string(code)).append("</errorCode><errorDescription>").append(text);
    envelope.append("</errorDescription></UPnPError></detail></s:Fault></s:Body></s:Envelope>");
    // The envelope is finished first because Content-Length needs its size in bytes.
    return "HTTP/1.1 500 Internal\r\nContent-Length: " + std::to_string(envelope.size()) + "\r\n\r\n" + envelope;
}
