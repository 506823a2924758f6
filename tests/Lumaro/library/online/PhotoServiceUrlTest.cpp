// The photo service's signed call and login URLs, the plain web-service URLs and the
// cached feeds' lifetime, through the application object.
#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/online/PhotoServiceSettings.h"
#include "common/ProductKeyValues.h"
#include "common/PropertyBag.h"
#include "common/TextEncoders.h"
#include "medialib/store/ImageCache.h"
#include "platform/com/Bstr.h"
#include "platform/com/HGlobalStream.h"
#include "platform/crypto/Md5.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"

#include <gtest/gtest.h>

namespace {

constexpr wchar_t kSecret[] = L"0123456789abcdef";
// The expected URLs and signature texts below spell this value out as k3y, so a change here has to
// be made there too.
constexpr wchar_t kKey[] = L"k3y";

// The tests use a bare application object without a window or a script host, made anew for each
// test together with an empty property bag. They fill the bag, ask for a URL and compare the whole
// text, so the order, the escaping and the signature are all fixed by the expected strings.
class PhotoServiceUrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(settings_test::WriteString(HKEY_LOCAL_MACHINE, PhotoServiceSettings::kApiKey, kKey), ERROR_SUCCESS);
        ASSERT_EQ(settings_test::WriteString(HKEY_LOCAL_MACHINE, PhotoServiceSettings::kSharedSecret, kSecret),
                  ERROR_SUCCESS);
        ASSERT_EQ(
            settings_test::WriteString(HKEY_LOCAL_MACHINE, PhotoServiceSettings::kRestBaseUrl, L"https://rest.test"),
            ERROR_SUCCESS);
        ASSERT_EQ(AppObject::Create(L"/opt/lumaro/", Utf8ToWide(folders.DataFolder()), nullptr, nullptr, nullptr,
                                    app.GetAddressOf()),
                  S_OK);
        ASSERT_EQ(PropertyBag::CreateInstance(bag.GetAddressOf()), S_OK);
    }

    std::wstring FlickrUrl(const wchar_t* method, bool userAuth)
    {
        // The bag is the fixture's and is not emptied between calls, so a second call in one test
        // sends the same properties again. The text is copied out because the Bstr ends with this
        // function.
        Bstr url;
        EXPECT_EQ(app->GetFlickrUrl(Bstr(method).Get(), bag.Get(), userAuth ? VARIANT_TRUE : VARIANT_FALSE, &url),
                  S_OK);
        return std::wstring(url.view());
    }

    static std::wstring Md5Of(const std::wstring& text)
    {
        // The digest is taken over the UTF-8 bytes, not the wide characters, whose size depends on
        // the platform.
        const std::string bytes = WideToUtf8(text);
        std::string hex;
        Md5HexDigest(bytes.data(), bytes.size(), hex);
        return Utf8ToWide(hex);
    }

    folder_test::IsolatedFolders folders;
    ComPtr<ILumaro> app;
    ComPtr<ILumaroPropertyBag> bag;
};

}

TEST_F(PhotoServiceUrlTest, UnsignedCallsListTheParametersSortedAndEscaped)
{
    // The bag gets title, a nameless value, object and count, in that order. The URL lists
    // api_key, count, method and title, sorted by name. The nameless value is left out, and é
    // becomes its two UTF-8 bytes, %C3%A9.
    bag->AddProperty(Bstr(L"title").Get(), Variant(std::wstring_view(L"a b&c é")));
    bag->AddProperty(Bstr(L"").Get(), Variant(std::wstring_view(L"nameless")));
    ComPtr<ILumaroPropertyBag> other;
    ASSERT_EQ(PropertyBag::CreateInstance(other.GetAddressOf()), S_OK);
    // An object has no text form for a URL, so this property is expected to be missing, while the
    // number 7 below is written as text.
    bag->AddProperty(Bstr(L"object").Get(), Variant(static_cast<IUnknown*>(other.Get())));
    bag->AddProperty(Bstr(L"count").Get(), Variant(LONG{7}));
    EXPECT_EQ(FlickrUrl(L"photos.search", false),
              L"https://rest.test/services/rest/?api_key=k3y&count=7&method=photos.search&title=a%20b%26c%20%C3%A9");
}

TEST_F(PhotoServiceUrlTest, SignedCallsCarryTheTokenAndTheSignatureOfSecretAndPairs)
{
    bag->AddProperty(Bstr(L"title").Get(), Variant(std::wstring_view(L"x")));
    // Without a token the call is still signed, without "auth_token".
    std::wstring url = FlickrUrl(L"m", true);
    // The signed text is the secret followed by each name and its value, sorted by name, with no
    // "=" or "&" between them: api_key and k3y, method and m, title and x. The signature itself
    // comes last and is not part of that text.
    EXPECT_EQ(url,
              L"https://rest.test/services/rest/?api_key=k3y&method=m&title=x&api_sig="
                  + Md5Of(std::wstring(kSecret) + L"api_keyk3ymethodmtitlex"));

    ASSERT_EQ(app->SetFlickrAuthToken(Bstr(L"tok").Get()), S_OK);
    VARIANT_BOOL loggedIn = VARIANT_FALSE;
    app->IsLoggedinFlickr(&loggedIn);
    EXPECT_EQ(loggedIn, VARIANT_TRUE);
    url = FlickrUrl(L"m", true);
    // The token takes its sorted place between api_key and method, in the URL and in the signed
    // text alike.
    EXPECT_EQ(url,
              L"https://rest.test/services/rest/?api_key=k3y&auth_token=tok&method=m&title=x&api_sig="
                  + Md5Of(std::wstring(kSecret) + L"api_keyk3yauth_tokentokmethodmtitlex"));
    // Being logged in does not change unsigned calls: the token must stay out of them.
    EXPECT_EQ(FlickrUrl(L"m", false).find(L"auth_token"), std::wstring::npos);
}

TEST_F(PhotoServiceUrlTest, LoginUrlsKeepTheFrobUntilTheTokenIsCleared)
{
    // The frob and the permission are signed like other parameters, in the order api_key, frob,
    // perms.
    const std::wstring login = L"https://www.flickr.com/services/auth/?api_key=k3y&frob=f1&perms=read&api_sig="
        + Md5Of(std::wstring(kSecret) + L"api_keyk3yfrobf1permsread");
    Bstr url;
    ASSERT_EQ(app->GetFlickrLoginUrl(Bstr(L"read").Get(), Bstr(L"f1").Get(), &url), S_OK);
    EXPECT_EQ(url.view(), login);

    // The same application object must follow this change, so the setting has to be read when the
    // URL is asked for and not just once at creation.
    ASSERT_EQ(settings_test::WriteString(HKEY_LOCAL_MACHINE, PhotoServiceSettings::kLoginRedirectBaseUrl,
                                         L"https://maker.test"),
              ERROR_SUCCESS);
    ASSERT_EQ(app->GetFlickrLoginUrl(Bstr(L"read").Get(), Bstr(L"f1").Get(), &url), S_OK);
    std::wstring encoded = login;
    // Encoded in place. The whole login URL becomes the value of one parameter, so its own "&" and
    // "=" must not be taken for separators of the outer URL.
    ASSERT_EQ(UrlEncode(encoded), S_OK);
    EXPECT_EQ(url.view(), L"https://maker.test/service/redir.asp?urlid=flickrlogin&url=" + encoded);

    // Asking for the login URL has stored the frob as a side effect; nothing else in this test
    // sets it.
    Bstr frob;
    app->GetFlickrFrob(&frob);
    EXPECT_EQ(frob.view(), L"f1");
    app->SetFlickrAuthToken(Bstr(L"tok").Get());
    // An empty token logs the user out. Afterwards the frob is a null string, not just an empty
    // one.
    app->SetFlickrAuthToken(Bstr(L"").Get());
    app->GetFlickrFrob(&frob);
    EXPECT_EQ(frob.Get(), nullptr);
    // Starts as true, so the false expected below must come from the call.
    VARIANT_BOOL loggedIn = VARIANT_TRUE;
    app->IsLoggedinFlickr(&loggedIn);
    EXPECT_EQ(loggedIn, VARIANT_FALSE);
}

TEST_F(PhotoServiceUrlTest, WebServiceUrlsCarryOnlyTheBag)
{
    // Here the pairs keep the order in which they were added, q before n, unlike the sorted photo
    // service calls. No key, method or signature is added, and the pairs follow the given address
    // directly, which already ends in "?".
    bag->AddProperty(Bstr(L"q").Get(), Variant(std::wstring_view(L"jazz & blues")));
    bag->AddProperty(Bstr(L"n").Get(), Variant(LONG{20}));
    Bstr url;
    ASSERT_EQ(app->GetWebServiceUrl(Bstr(L"http://radio.test/list?").Get(), bag.Get(), &url), S_OK);
    EXPECT_EQ(url.view(), L"http://radio.test/list?q=jazz%20%26%20blues&n=20");
}

TEST_F(PhotoServiceUrlTest, ACachedFeedStaysFreshForItsLifetimeFromItsLastUse)
{
    // The cache belongs to the calling thread, so the entry put here is the one the application
    // object finds when it is called on this same thread.
    ImageCache* cache = ImageCache::ForCurrentThread();
    ASSERT_NE(cache, nullptr);
    // A fixed time, 100,000 days in file-time units, keeps the result independent of the real
    // clock.
    std::int64_t now = 1'000'000 * kFileTimeDay / 10;
    cache->SetClock([&] { return now; });
    ComPtr<IStream> body;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, body.GetAddressOf()), S_OK);
    ULONG written = 0;
    body->Write("<rss/>", 6, &written);
    const std::wstring url = L"http://feeds.test/news.xml";
    ASSERT_EQ(cache->Put(url, true, now, 6, body.Get()), S_OK);

    // File times count in steps of 100 ns, so one minute is 60 × 10,000,000 = 600,000,000 steps.
    const std::int64_t minute = 600000000;
    ASSERT_EQ(app->SetCachedFeedTTL(Bstr(url).Get(), 30), S_OK);
    std::int64_t modifyTime = 0;
    DWORD size = 0;
    ComPtr<IStream> fresh;
    // The lifetime is 30 minutes: 29 minutes after storing, the feed is still handed out, and at
    // 31 minutes the stream stays null. The time to judge by is passed in, so the test need not
    // wait.
    cache->Get(url, true, now + 29 * minute, 0, &modifyTime, &size, fresh.GetAddressOf());
    EXPECT_TRUE(fresh);
    ComPtr<IStream> stale;
    cache->Get(url, true, now + 31 * minute, 0, &modifyTime, &size, stale.GetAddressOf());
    EXPECT_FALSE(stale);
    // A null address is accepted and reported as success.
    EXPECT_EQ(app->SetCachedFeedTTL(nullptr, 30), S_OK);
}
