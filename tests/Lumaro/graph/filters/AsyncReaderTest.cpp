#include "Lumaro/graph/filters/AsyncReader.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MemAllocator.h"
#include "platform/kernel/Wait.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {
constexpr LONGLONG kUnits = 10000000;

// Bytes 0, 1, 2, ... in memory. A read may be cut short before a given offset, and
// reads may be held at a gate until the test opens it.
class BytesStream : public AsyncStream {
public:
    explicit BytesStream(size_t size) : bytes_(size)
    {
        for (size_t i = 0; i < size; ++i)
            bytes_[i] = static_cast<BYTE>(i);
    }

    HRESULT SetPointer(LONGLONG position) override
    {
        if (position < 0 || position > static_cast<LONGLONG>(bytes_.size()))
            return S_FALSE;
        position_ = position;
        return S_OK;
    }
    HRESULT Read(BYTE* buffer, DWORD count, BOOL, DWORD* countRead) override
    {
        {
            std::unique_lock lock(gateLock_);
            ++entered_;
            gateChanged_.notify_all();
            gateChanged_.wait(lock, [this] { return !closed_; });
        }
        LONGLONG end = std::min<LONGLONG>(position_ + count, static_cast<LONGLONG>(bytes_.size()));
        end = std::min(end, cutAt_);
        const DWORD n = end > position_ ? static_cast<DWORD>(end - position_) : 0;
        std::copy_n(bytes_.begin() + position_, n, buffer);
        position_ += n;
        *countRead = n;
        return n == count ? S_OK : S_FALSE;
    }
    LONGLONG Size(LONGLONG* available) override
    {
        if (available)
            *available = static_cast<LONGLONG>(bytes_.size());
        return static_cast<LONGLONG>(bytes_.size());
    }
    DWORD Alignment() override { return 1; }
    void Lock() override { lock_.lock(); }
    void Unlock() override { lock_.unlock(); }

    void CutAt(LONGLONG offset) { cutAt_ = offset; }
    void CloseGate()
    {
        std::lock_guard lock(gateLock_);
        closed_ = true;
    }
    void OpenGate()
    {
        std::lock_guard lock(gateLock_);
        closed_ = false;
        gateChanged_.notify_all();
    }
    void WaitUntilEntered(int reads)
    {
        std::unique_lock lock(gateLock_);
        gateChanged_.wait(lock, [&] { return entered_ >= reads; });
    }

private:
    std::vector<BYTE> bytes_;
    LONGLONG position_ = 0;
    LONGLONG cutAt_ = 1LL << 40;
    std::recursive_mutex lock_;
    std::mutex gateLock_;
    std::condition_variable gateChanged_;
    bool closed_ = false;
    int entered_ = 0;
};

class MemorySource : public AsyncReader {
public:
    explicit MemorySource(BytesStream* stream, const GUID& subtype = MEDIASUBTYPE_Avi)
            : AsyncReader(nullptr, nullptr, stream, nullptr)
    {
        mediaType_.SetType(MEDIATYPE_Stream);
        mediaType_.SetSubtype(subtype);
        mediaType_.SetFormatType(FORMAT_None);
    }
    ~MemorySource() override { StopReading(); }
};

// A pull consumer's pin: takes any type, and asks for IAsyncReader when it completes
// the connection unless told not to.
class PullPin : public CBasePin {
public:
    PullPin(CBaseFilter& filter, CriticalSection& lock, bool asks)
            : CBasePin(filter, lock, L"Input", PINDIR_INPUT),
              asks_(asks)
    {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT CompleteConnect(IPin* receivePin) override
    {
        if (asks_)
            receivePin->QueryInterface(IAsyncReader::Iid, reinterpret_cast<void**>(reader_.GetAddressOf()));
        return CBasePin::CompleteConnect(receivePin);
    }
    HRESULT EndOfStream() override { return S_OK; }
    HRESULT BeginFlush() override { return S_OK; }
    HRESULT EndFlush() override { return S_OK; }

private:
    bool asks_;
    ComPtr<IAsyncReader> reader_;
};

class PullConsumer : public CBaseFilter {
public:
    explicit PullConsumer(bool asks) : CBaseFilter(GUID_NULL, lock_), pin_(*this, lock_, asks) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &pin_ : nullptr; }
    PullPin& Pin() { return pin_; }

private:
    CriticalSection lock_;
    PullPin pin_;
};

class AsyncReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        source_ = MakeComObject<MemorySource>(&stream_);
        pin_ = static_cast<AsyncOutputPin*>(source_->GetPin(0));
        ASSERT_EQ(pin_->QueryInterface(IAsyncReader::Iid, reinterpret_cast<void**>(reader_.GetAddressOf())), S_OK);
        ALLOCATOR_PROPERTIES wanted{4, 256, 1, 0};
        ASSERT_EQ(reader_->RequestAllocator(nullptr, &wanted, allocator_.GetAddressOf()), S_OK);
        ASSERT_EQ(allocator_->Commit(), S_OK);
    }
    void TearDown() override
    {
        if (allocator_)
            allocator_->Decommit();
    }

    ComPtr<IMediaSample> SampleFor(LONGLONG from, LONGLONG to)
    {
        ComPtr<IMediaSample> sample;
        EXPECT_EQ(allocator_->GetBuffer(sample.GetAddressOf(), nullptr, nullptr, 0), S_OK);
        REFERENCE_TIME start = from * kUnits;
        REFERENCE_TIME stop = to * kUnits;
        sample->SetTime(&start, &stop);
        return sample;
    }

    BytesStream stream_{100};
    ComPtr<MemorySource> source_;
    AsyncOutputPin* pin_ = nullptr;
    ComPtr<IAsyncReader> reader_;
    ComPtr<IMemAllocator> allocator_;
};

TEST_F(AsyncReaderTest, AQueuedShortReadSucceedsOnlyWhenItEndsAtTheEndOfTheStream)
{
    AsyncIo& io = pin_->Io();
    BYTE buffer[64];
    // 64 bytes asked from 64: 36 come, and they end the stream.
    ASSERT_EQ(io.Request(64, 64, true, buffer, nullptr, 7), S_OK);
    IMediaSample* context = nullptr;
    DWORD_PTR user = 0;
    DWORD count = 0;
    EXPECT_EQ(io.WaitForNext(5000, &context, &user, &count), S_OK);
    EXPECT_EQ(count, 36u);
    EXPECT_EQ(user, 7u);
    EXPECT_EQ(buffer[0], 64);
    EXPECT_EQ(buffer[35], 99);

    // A read that stops before the end is a failure.
    stream_.CutAt(50);
    ASSERT_EQ(io.Request(10, 64, true, buffer, nullptr, 8), S_OK);
    EXPECT_EQ(io.WaitForNext(5000, &context, &user, &count), E_FAIL);
    EXPECT_EQ(count, 40u);
}

TEST_F(AsyncReaderTest, ARequestBeyondTheTotalIsShortenedAndItsStopRewritten)
{
    ComPtr<IMediaSample> sample = SampleFor(80, 180);
    ASSERT_EQ(reader_->Request(sample.Get(), 3), S_OK);
    IMediaSample* done = nullptr;
    DWORD_PTR user = 0;
    ASSERT_EQ(reader_->WaitForNext(5000, &done, &user), S_OK);
    EXPECT_EQ(done, sample.Get());
    EXPECT_EQ(user, 3u);
    EXPECT_EQ(done->GetActualDataLength(), 20);
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    done->GetTime(&start, &stop);
    EXPECT_EQ(start, 80 * kUnits);
    EXPECT_EQ(stop, 100 * kUnits);
    BYTE* data = nullptr;
    done->GetPointer(&data);
    EXPECT_EQ(data[0], 80);
    EXPECT_EQ(data[19], 99);

    ComPtr<IMediaSample> synchronous = SampleFor(90, 120);
    EXPECT_EQ(reader_->SyncReadAligned(synchronous.Get()), S_OK);
    EXPECT_EQ(synchronous->GetActualDataLength(), 10);
}

TEST_F(AsyncReaderTest, BeginFlushReturnsQueuedRequestsUnreadThenRefusesAtOnce)
{
    stream_.CloseGate();
    ComPtr<IMediaSample> first = SampleFor(0, 10);
    ComPtr<IMediaSample> second = SampleFor(10, 20);
    ComPtr<IMediaSample> third = SampleFor(20, 30);
    ASSERT_EQ(reader_->Request(first.Get(), 1), S_OK);
    stream_.WaitUntilEntered(1);
    ASSERT_EQ(reader_->Request(second.Get(), 2), S_OK);
    ASSERT_EQ(reader_->Request(third.Get(), 3), S_OK);

    struct Result {
        HRESULT hr;
        DWORD_PTR user;
    };
    auto next = [&] {
        IMediaSample* done = nullptr;
        DWORD_PTR user = 0;
        HRESULT hr = reader_->WaitForNext(5000, &done, &user);
        return Result{hr, user};
    };
    // The flush hands back the unstarted requests at once, then waits for the read the
    // worker holds: the gate opens only once the first came back.
    Result firstBack{};
    std::thread opener([&] {
        firstBack = next();
        stream_.OpenGate();
    });
    EXPECT_EQ(reader_->BeginFlush(), S_OK);
    opener.join();

    ComPtr<IMediaSample> late = SampleFor(30, 40);
    EXPECT_EQ(reader_->Request(late.Get(), 4), VFW_E_WRONG_STATE);

    EXPECT_EQ(firstBack.hr, VFW_E_TIMEOUT);
    EXPECT_EQ(firstBack.user, 2u);
    Result secondBack = next();
    EXPECT_EQ(secondBack.hr, VFW_E_TIMEOUT);
    EXPECT_EQ(secondBack.user, 3u);
    Result read = next();
    EXPECT_EQ(read.hr, S_OK);
    EXPECT_EQ(read.user, 1u);

    IMediaSample* none = reinterpret_cast<IMediaSample*>(1);
    DWORD_PTR user = 0;
    EXPECT_EQ(reader_->WaitForNext(INFINITE, &none, &user), VFW_E_WRONG_STATE);
    EXPECT_EQ(none, nullptr);

    EXPECT_EQ(reader_->EndFlush(), S_OK);
    EXPECT_EQ(reader_->WaitForNext(0, &none, &user), VFW_E_TIMEOUT);
    EXPECT_EQ(reader_->Request(late.Get(), 5), S_OK);
    EXPECT_EQ(reader_->WaitForNext(5000, &none, &user), S_OK);
}

TEST_F(AsyncReaderTest, OnlyAPeerThatAskedForTheReaderCompletesTheConnection)
{
    struct Case {
        bool asks;
        HRESULT expected;
    };
    for (const Case& c : {Case{false, VFW_E_NO_TRANSPORT}, Case{true, S_OK}}) {
        auto consumer = MakeComObject<PullConsumer>(c.asks);
        CMediaType type = source_->MediaType();
        EXPECT_EQ(pin_->Connect(&consumer->Pin(), &type), c.expected) << c.asks;
        EXPECT_EQ(pin_->IsConnected(), c.expected == S_OK);
        if (pin_->IsConnected()) {
            pin_->Disconnect();
            consumer->Pin().Disconnect();
        }
    }
}

TEST_F(AsyncReaderTest, TheOneMediaTypeAndItsWildcardSubtype)
{
    CMediaType type;
    EXPECT_EQ(pin_->GetMediaType(1, &type), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(pin_->GetMediaType(-1, &type), E_INVALIDARG);
    ASSERT_EQ(pin_->GetMediaType(0, &type), S_OK);
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_Avi);

    CMediaType other(MEDIATYPE_Stream);
    other.SetSubtype(MEDIASUBTYPE_WAVE);
    EXPECT_EQ(pin_->CheckMediaType(&other), S_FALSE);

    BytesStream stream(10);
    auto wildcard = MakeComObject<MemorySource>(&stream, GUID_NULL);
    auto* wildPin = static_cast<AsyncOutputPin*>(wildcard->GetPin(0));
    EXPECT_EQ(wildPin->CheckMediaType(&other), S_OK);
    CMediaType video(MEDIATYPE_Video);
    EXPECT_EQ(wildPin->CheckMediaType(&video), S_FALSE);

    CLSID clsid{};
    source_->GetClassID(&clsid);
    EXPECT_EQ(clsid, AsyncReader::Clsid);
    EXPECT_EQ(source_->GetPin(1), nullptr);
}
}
