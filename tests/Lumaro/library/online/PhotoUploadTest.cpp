// Photo uploads against a fake upload endpoint on 127.0.0.1 that keeps every multipart
// body and answers scripted "rsp" documents: what is sent, the service's limit error,
// cancelling the running upload, progress and the box the pictures are fitted into.
#include "Lumaro/library/AppTestHost.h"
#include "Lumaro/library/online/FlickrUploadList.h"
#include "Lumaro/library/online/PhotoServiceSettings.h"
#include "Lumaro/library/online/UploadPicture.h"
#include "common/ProductKeyValues.h"
#include "platform/crypto/Md5.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/kernel/Clock.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

// SetUp copies exactly 16 characters of this into the settings, so a secret of another length
// needs that number changed too. The signature test starts its hash input with the same constant.
constexpr char kUploadSecret[] = "fedcba9876543210";
constexpr char kOk[] = "<rsp stat=\"ok\"><photoid>1</photoid></rsp>";

// The path prefix ties a reply to the upload address. That lets the first test queue its picture
// reply ahead of the upload answers although the picture is fetched only after two uploads.
test_support::HttpReply Answer(const std::string& body, const std::string& pathPrefix = "/services/upload/")
{
    test_support::HttpReply reply = test_support::HttpReply::Ok(body, "text/xml");
    reply.pathPrefix = pathPrefix;
    return reply;
}

// Nothing is drawn into the bitmap, so tests tell pictures apart by size and encoding only. The
// checks are EXPECT because the ASSERT macros need a function that returns void.
std::vector<std::uint8_t> Picture(int width, int height, bool jpeg)
{
    std::unique_ptr<Bitmap> bitmap;
    EXPECT_EQ(Bitmap::Create(width, height, PixelFormat32bppARGB, &bitmap), S_OK);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(jpeg ? EncodeJpeg(bitmap->Surface(), &bytes) : EncodePng(bitmap->Surface(), &bytes), S_OK);
    return bytes;
}

UploadPicture::Size DecodedSize(const std::string& bytes)
{
    SurfacePtr surface;
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // Bytes that can't be decoded give a default Size, so a damaged body shows up as a failed size
    // comparison in the calling test.
    if (FAILED(DecodeImage(view, DecodeOptions{}, &surface)))
        return {};
    Bitmap bitmap(std::move(surface));
    return {static_cast<unsigned>(bitmap.GetWidth()), static_cast<unsigned>(bitmap.GetHeight())};
}

// The fields of a multipart body in order; the file part under "photo".
std::vector<std::pair<std::string, std::string>> Fields(const test_support::RecordedRequest& request)
{
    std::string boundary;
    for (const std::string& line : request.headerLines) {
        // The 9 is the length of "boundary=". The rest of the header line is taken as it is, which
        // needs an unquoted boundary that is the last parameter.
        if (const std::size_t at = line.find("boundary="); at != std::string::npos)
            boundary = line.substr(at + 9);
    }
    std::vector<std::pair<std::string, std::string>> fields;
    // The closing delimiter has two dashes after the boundary instead of a line break, so this
    // separator doesn't match it and the search ends with the last part.
    const std::string separator = "--" + boundary + "\r\n";
    std::size_t at = request.body.find(separator);
    while (at != std::string::npos) {
        const std::size_t start = at + separator.size();
        std::size_t next = request.body.find(separator, start);
        // A part ends before the line break that belongs to the next separator, hence the 2. The
        // last part has no next separator and ends at the closing delimiter. Without this the
        // photo bytes would carry two extra characters and the byte comparison would fail.
        std::size_t end = next == std::string::npos ? request.body.find("\r\n--" + boundary + "--") : next - 2;
        const std::string part = request.body.substr(start, end - start);
        // The 6 is the length of the searched text. A file part's filename=" contains the same
        // text, so this relies on the name standing before the filename in the part's headers.
        const std::size_t nameAt = part.find("name=\"") + 6;
        const std::size_t headersEnd = part.find("\r\n\r\n");
        // The value starts after the blank line, four characters on from headersEnd. A part with
        // name="tags", a blank line and t1 t2 becomes the pair tags and "t1 t2".
        fields.emplace_back(part.substr(nameAt, part.find('"', nameAt) - nameAt), part.substr(headersEnd + 4));
        at = next;
    }
    return fields;
}

// Uses the platform's digest helper, so the signature test checks which text is hashed and not the
// digest algorithm itself.
std::string Md5(const std::string& text)
{
    std::string hex;
    Md5HexDigest(text.data(), text.size(), hex);
    return hex;
}

// Records the row changes a list control would see.
class RecordingRows final : public ComObject<IItemData> {
public:
    // Only insertions and removals are noted. Changes and moves are accepted silently, so the
    // limit test can expect an exact number of calls however often a row is refreshed.
    HRESULT ItemRemoved(LONG index) override { return Note("removed " + std::to_string(index)); }
    HRESULT ItemInserted(LONG index) override { return Note("inserted " + std::to_string(index)); }
    HRESULT ItemChanged(LONG) override { return S_OK; }
    HRESULT ItemMovedUp(LONG) override { return S_OK; }
    HRESULT ItemMovedDown(LONG) override { return S_OK; }

    // Returns a copy made under the lock, so a caller can compare it while further notifications
    // are being appended.
    std::vector<std::string> Calls()
    {
        std::lock_guard hold(lock_);
        return calls_;
    }

private:
    HRESULT Note(std::string call)
    {
        std::lock_guard hold(lock_);
        calls_.push_back(std::move(call));
        return S_OK;
    }
    std::mutex lock_;
    std::vector<std::string> calls_;
};

// Runs the application object against the loopback server. Calls on the application and its list
// go through host->Run, while the test body itself waits for requests and inspects the recorded
// bodies.
class PhotoUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are written before the host is created, so the application finds the fake
        // server, key and secret from its start. Widening character by character is enough because
        // the address is plain ASCII.
        const std::string base = server.Url();
        settings_test::WriteString(HKEY_LOCAL_MACHINE, PhotoServiceSettings::kUploadBaseUrl,
                                   std::wstring(base.begin(), base.end()));
        settings_test::WriteString(HKEY_LOCAL_MACHINE, PhotoServiceSettings::kApiKey, L"key1");
        settings_test::WriteString(HKEY_LOCAL_MACHINE, PhotoServiceSettings::kSharedSecret,
                                   std::wstring(kUploadSecret, kUploadSecret + 16));
        host = std::make_unique<app_test::AppTestHost>(folders.DataFolder());
        ASSERT_EQ(host->CreateResult(), S_OK);
        host->Run([&] { ASSERT_EQ(host->App()->GetFlickrUploadList(list.GetAddressOf()), S_OK); });
    }
    void TearDown() override
    {
        // The list is empty when SetUp stopped at a failed host creation, and TearDown runs even
        // then. Otherwise the list is disconnected and released inside Run while the host still
        // exists; host.reset() must stay last.
        if (list)
            host->Run([&] {
                list->Disconnect();
                list = nullptr;
            });
        host.reset();
    }

    std::wstring File(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const std::string path = folders.DataFolder() + name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is handed to an upload. A second file of the same name replaces
        // the first.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return std::wstring(path.begin(), path.end());
    }

    void Upload(const std::wstring& path, const wchar_t* title, bool resize = false, LONG width = 0, LONG height = 0,
                float size = 1)
    {
        host->Run([&] {
            // The tags and the public flag are fixed here, and the first test reads them back from
            // the body. The null argument adds no field: that test's list of names is complete
            // without one. The size has no fixed unit and matters only to the progress test.
            EXPECT_EQ(host->App()->UploadPictureToFlickr(
                          Bstr(path).Get(), size, Bstr(title).Get(), nullptr, Bstr(L"t1 t2").Get(), VARIANT_TRUE,
                          VARIANT_FALSE, VARIANT_FALSE, resize ? VARIANT_TRUE : VARIANT_FALSE, width, height),
                      S_OK);
        });
    }

    LONG Count()
    {
        // Starts at -1 so that a call which fails to set the count isn't mistaken for an empty
        // list. WaitUntilEmpty does the same.
        LONG count = -1;
        host->Run([&] { list->get_Count(&count); });
        return count;
    }

    // The server records a request before the application has handled the answer, so tests that
    // need the queue finished wait for the requests first and then for this.
    bool WaitUntilEmpty()
    {
        return host->RunUntil([&] {
            LONG count = -1;
            list->get_Count(&count);
            return count == 0;
        });
    }

    std::string FieldOf(std::size_t request, const std::string& name)
    {
        for (const auto& [field, value] : Fields(server.Requests().at(request)))
            if (field == name)
                return value;
        return "<none>";
    }

    // Declared first and so destroyed last, because the host's data folder and the pictures
    // written by File lie in it.
    folder_test::IsolatedFolders folders;
    test_support::TestHttpServer server;
    std::unique_ptr<app_test::AppTestHost> host;
    ComPtr<ILumaroFlickrUploadList> list;
};

}

// Three pictures make four requests: 0 and 1 are the uploads of the two files, 2 fetches the third
// picture from its address, and 3 uploads it. The indexes below depend on uploads running one
// after another in queue order.
TEST_F(PhotoUploadTest, PicturesArriveSignedAsJpegsFromFilesAndUrls)
{
    const std::vector<std::uint8_t> jpeg = Picture(40, 30, true);
    test_support::HttpReply picture = test_support::HttpReply::Ok(std::string(jpeg.begin(), jpeg.end()), "image/jpeg");
    picture.pathPrefix = "/pictures/";
    server.Add(picture);
    for (int at = 0; at < 3; ++at)
        server.Add(Answer(kOk));
    Upload(File("a.jpg", jpeg), L"First");
    Upload(File("b.png", Picture(20, 10, false)), L"Second");
    const std::string url = server.Url("/pictures/c.jpg");
    Upload(std::wstring(url.begin(), url.end()), L"Third");
    ASSERT_TRUE(server.WaitForRequests(4));
    ASSERT_TRUE(WaitUntilEmpty());

    const std::vector<test_support::RecordedRequest> requests = server.Requests();
    EXPECT_EQ(requests[0].requestLine.rfind("POST /services/upload/ ", 0), 0u);
    // A JPEG that needs no resizing is expected byte for byte, without being encoded again.
    EXPECT_EQ(FieldOf(0, "photo"), std::string(jpeg.begin(), jpeg.end()));
    const std::string converted = FieldOf(1, "photo");
    // Guards the indexing below. The bytes FF D8 open every JPEG, which shows that the PNG was
    // converted before it was sent.
    ASSERT_GE(converted.size(), 3u);
    EXPECT_EQ(static_cast<unsigned char>(converted[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(converted[1]), 0xD8);
    EXPECT_EQ(DecodedSize(converted).width, 20u);
    EXPECT_EQ(requests[2].Target(), "/pictures/c.jpg");
    EXPECT_EQ(FieldOf(3, "photo"), std::string(jpeg.begin(), jpeg.end()));

    std::vector<std::string> names;
    // The signed text is the secret followed by each name and value without separators, so the
    // title adds "titleSecond" at the end. The signature itself and the photo are left out.
    std::string signed_ = kUploadSecret;
    for (const auto& [name, value] : Fields(requests[1])) {
        names.push_back(name);
        if (name != "api_sig" && name != "photo")
            signed_ += name + value;
    }
    // The order is part of the check: the signed fields go out alphabetically, and the loop above
    // joins them in body order. The signature and the photo follow them.
    EXPECT_EQ(names,
              (std::vector<std::string>{"api_key", "is_family", "is_friend", "is_public", "tags", "title", "api_sig",
                                        "photo"}));
    EXPECT_EQ(FieldOf(1, "api_sig"), Md5(signed_));
    EXPECT_EQ(FieldOf(1, "title"), "Second");
    EXPECT_EQ(FieldOf(1, "is_public"), "1");
}

TEST_F(PhotoUploadTest, ResizedPicturesKeepTheirOrientationInTheBox)
{
    server.Add(Answer(kOk));
    server.Add(Answer(kOk));
    // The box is 800 by 600 for both pictures. For the portrait one it is turned to 600 by 800,
    // which has the same proportions, so the picture fills it exactly.
    Upload(File("portrait.png", Picture(1200, 1600, false)), L"Portrait", true, 800, 600);
    Upload(File("landscape.jpg", Picture(1600, 1200, true)), L"Landscape", true, 800, 600);
    ASSERT_TRUE(server.WaitForRequests(2));
    EXPECT_EQ(DecodedSize(FieldOf(0, "photo")).width, 600u);
    EXPECT_EQ(DecodedSize(FieldOf(0, "photo")).height, 800u);
    EXPECT_EQ(DecodedSize(FieldOf(1, "photo")).width, 800u);
    EXPECT_EQ(DecodedSize(FieldOf(1, "photo")).height, 600u);

    struct BoxCase {
        UploadPicture::Size picture, box, expected;
    };
    // The box turns to match the picture, then the tighter side sets the scale: 1000x500 in
    // 300x300 shrinks by 0.3 to 300x150. The last case shows that small pictures are enlarged,
    // 100x100 growing to the shorter side, 600.
    const BoxCase cases[] = {
        {{1200, 1600}, {800, 600}, {600, 800}}, {{1600, 1200}, {800, 600}, {800, 600}},
        {{1600, 1200}, {600, 800}, {800, 600}}, {{1000, 500}, {300, 300}, {300, 150}},
        {{500, 1000}, {300, 300}, {150, 300}},  {{100, 100}, {800, 600}, {600, 600}},
    };
    for (const BoxCase& test : cases) {
        const UploadPicture::Size fitted = UploadPicture::FitIntoBox(test.picture, test.box);
        EXPECT_EQ(fitted.width, test.expected.width) << test.picture.width << "x" << test.picture.height;
        EXPECT_EQ(fitted.height, test.expected.height) << test.picture.width << "x" << test.picture.height;
    }
}

TEST_F(PhotoUploadTest, TheServiceLimitEmptiesTheQueueAndTellsThePages)
{
    server.Add(Answer("<rsp stat=\"fail\"><err code=\"6\" msg=\"limit\"/></rsp>"));
    ComPtr<RecordingRows> rows = MakeComObject<RecordingRows>();
    // The recorder is attached before the first upload, since the expected calls include all three
    // insertions.
    host->Run([&] {
        ComPtr<IListDataSource> source;
        list->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(source.GetAddressOf()));
        source->Advise(rows.Get());
    });
    const std::wstring path = File("a.jpg", Picture(8, 8, true));
    for (const wchar_t* title : {L"One", L"Two", L"Three"})
        Upload(path, title);
    ASSERT_TRUE(host->RunUntil([&] { return host->player->Events().size() == 1; }));
    EXPECT_EQ(host->player->Events(), std::vector<std::wstring>{L"flickr.uploaderr"});
    EXPECT_EQ(Count(), 0);
    // The finished upload leaves by its id, before or after the rest go from the last.
    const std::vector<std::string> calls = rows->Calls();
    // Three insertions and three removals. This has to be an ASSERT because the ranges below step
    // three entries into the vector.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
              (std::vector<std::string>{"inserted 0", "inserted 1", "inserted 2"}));
    // If the finished upload goes first it is row 0, the other two move up to 0 and 1, and they
    // leave as 1, then 0. If the rest go first, the rows leave as 2, 1, 0.
    const std::vector<std::string> removals(calls.begin() + 3, calls.end());
    EXPECT_TRUE(removals == (std::vector<std::string>{"removed 0", "removed 1", "removed 0"})
                || removals == (std::vector<std::string>{"removed 2", "removed 1", "removed 0"}));
}

TEST_F(PhotoUploadTest, RemovingTheRunningUploadCancelsItAndTheNextIsSent)
{
    // The answer stops after its first bytes until the client gives up.
    test_support::HttpReply slow = Answer("");
    // Four of the promised 1000 bytes are sent, so the client keeps waiting for the rest and the
    // upload stays running.
    slow.headers = {"Content-Type: text/xml", "Content-Length: 1000"};
    slow.chunks = {"<rsp"};
    slow.stallAfterChunks = std::chrono::seconds(60);
    server.Add(slow);
    server.Add(Answer(kOk));
    const std::wstring path = File("a.jpg", Picture(8, 8, true));
    Upload(path, L"Slow");
    Upload(path, L"Next");
    // Makes sure the first upload is really under way, so that removing row 0 cancels a transfer
    // and not just a waiting entry.
    ASSERT_TRUE(server.WaitForRequests(1));
    Bstr running;
    host->Run([&] { list->GetUploadTitle(&running); });
    EXPECT_EQ(running.view(), L"Slow");
    host->Run([&] { EXPECT_EQ(list->RemoveItem(0), S_OK); });
    // The 20 seconds are well below the 60 second stall, so a second request within them shows
    // that the removal ended the first upload and not the end of the stall.
    ASSERT_TRUE(server.WaitForRequests(2, std::chrono::seconds(20)));
    ASSERT_TRUE(WaitUntilEmpty());
    EXPECT_EQ(FieldOf(1, "title"), "Next");
}

TEST_F(PhotoUploadTest, ProgressAndRemainingTimeFollowTheClock)
{
    ManualClock clock;
    // From here time moves only through Advance, which makes the remaining time exact.
    SetCurrentClock(&clock);
    // The picture's own download stalls, so the upload runs without progress of its own.
    test_support::HttpReply stalled = test_support::HttpReply::Ok("", "image/jpeg");
    stalled.stallBeforeStatus = std::chrono::seconds(60);
    server.Add(stalled);
    const std::string url = server.Url("/slow.jpg");
    Upload(std::wstring(url.begin(), url.end()), L"Big", false, 0, 0, 5.0f);
    Upload(File("b.jpg", Picture(8, 8, true)), L"Small", false, 0, 0, 3.0f);
    ASSERT_TRUE(server.WaitForRequests(1));
    FlickrUploader& uploader = host->Object()->Uploader();
    auto read = [&] {
        // The start values are the reverse of the -1 and 0 expected before any progress, so a
        // getter that leaves its output untouched is noticed.
        std::pair<LONG, LONG> values{0, -1};
        host->Run([&] {
            list->GetUploadPercent(&values.first);
            list->GetUploadRemainingTime(&values.second);
        });
        return values;
    };
    EXPECT_EQ(read(), std::make_pair(LONG{-1}, LONG{0}));
    clock.Advance(500);
    uploader.ReportProgress(5);
    // The rate is already 0.5 units a second here, which would give 15.5 seconds for the 7.75
    // units left, yet no estimate is expected after half a second.
    EXPECT_EQ(read(), std::make_pair(LONG{5}, LONG{0}));
    // 10 percent of 5 units in one second: 0.5 units a second for 4.5 + 3 units left.
    clock.Advance(500);
    uploader.ReportProgress(10);
    EXPECT_EQ(read(), std::make_pair(LONG{10}, LONG{15}));

    float size = 0;
    host->Run([&] {
        EXPECT_EQ(list->GetItemSize(1, &size), S_OK);
        EXPECT_EQ(list->GetItemSize(2, &size), E_INVALIDARG);
        EXPECT_EQ(list->RemoveItem(2), E_INVALIDARG);
    });
    // Still the size of row 1: the refused call for row 2 must leave the output as it was.
    EXPECT_EQ(size, 3.0f);
    host->Run([&] { list->RemoveItem(0); });
    // The clock is a local object and TearDown still runs the application, so it is taken out
    // before it goes out of scope.
    SetCurrentClock(nullptr);
}
