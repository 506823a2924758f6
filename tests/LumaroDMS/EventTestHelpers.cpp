/*
 * Builds event-subscription requests, exchanges them over a raw connection, and has a child
 * program edit a library whose ids this process then reads straight from the store. The helpers
 * share no state; the data folder passed to the import and to the read is what ties them together.
 */
#include "EventTestHelpers.h"

#include "medialib/store/MediaStore.h"
#include "medialib/store/SharedBlock.h"
#include "platform/microstack/WebHelpers.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/LibraryStore.h"

namespace gena_test {

std::string SubscribeRequest(const std::string& path, const std::string& callback,
                             const std::optional<std::string>& timeout)
{
    return "SUBSCRIBE " + path + " HTTP/1.1\r\nHOST: 127.0.0.1:61210\r\nCALLBACK: " + callback
        + "\r\nNT: upnp:event\r\n" + (timeout ? "TIMEOUT: " + *timeout + "\r\n" : "") + "\r\n";
}

std::string Exchange(std::uint16_t port, const std::string& request)
{
    web_test::RawClient client(port);
    std::string answer;
    if (!client.IsConnected() || !client.Write(request))
        return answer;
    // Reading single bytes stops exactly behind the blank line that ends the head. An empty read
    // ends the loop too, so the answer may then be a partial head.
    while (answer.find("\r\n\r\n") == std::string::npos) {
        const std::string byte = client.Read(1);
        if (byte.empty())
            break;
        answer += byte;
    }
    return answer;
}

bool ImportContainers(const std::string& dataFolder, int count)
{
    ChildProgram importer(LUMARO_IMPORT_CONTAINERS_PROGRAM, {dataFolder, std::to_string(count)});
    return importer.Started() && importer.Wait() == ChildOk;
}

bool ReadLibraryIds(const std::string& dataFolder, LibraryIds& ids)
{
    MediaStore* store = test_support::OpenLibrary(Utf8ToWide(dataFolder));
    if (store == nullptr)
        return false;
    ids.allMediaId = store->GetPredefinedContainerId(PredefinedAllMedia);
    DWORD updateId = 0;
    DWORD counter = 0;
    // GetUpdateId must answer S_FALSE here; S_OK counts as failure as well. By now allMediaId is
    // already written, so a false return can leave ids partly filled.
    if (store->GetUpdateId(ids.allMediaId, &updateId) != S_FALSE
        || FAILED(store->AccessSharedBlock([&](SharedBlock& block) { counter = block.changeCounter; })))
        return false;
    ids.allMediaUpdateId = updateId;
    ids.systemUpdateId = counter;
    return true;
}

} // namespace gena_test
