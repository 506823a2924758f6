/*
 * Checks that COM creates the library's filter classes once RegisterGraphLibrary has run, and
 * refuses before that. A table pairs class ids with an interface to request; each object made is
 * then taken to IBaseFilter and asked for its class id. The order of steps matters: the refusal is
 * expected first, so nothing in the process may have registered the classes earlier, and all later
 * creations rest on the registration.
 */
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/graph/filters/Deaccelerator.h"
#include "Lumaro/graph/filters/DtsAc3Source.h"
#include "Lumaro/graph/filters/Equalizer.h"
#include "Lumaro/graph/filters/FilterControls.h"
#include "Lumaro/graph/filters/InternalAudioRenderer.h"
#include "Lumaro/graph/filters/InternalVideoRenderer.h"
#include "Lumaro/graph/sources/AsfReaderFilter.h"
#include "Lumaro/graph/sources/AviSplitter.h"
#include "Lumaro/graph/sources/FlvHttpSource.h"
#include "Lumaro/graph/sources/FlvSplitter.h"
#include "Lumaro/graph/sources/HttpStreamSource.h"
#include "Lumaro/graph/sources/QuickTimeSource.h"
#include "platform/com/ClassFactory.h"
#include "platform/dshow/core/Guids.h"
#include "platform/fs/IsolatedFolders.h"

#include <gtest/gtest.h>

namespace {
TEST(GraphLibraryTest, EveryOwnFilterIsCreatedByItsClassOnlyAfterRegistration)
{
    // The first graph writes the media type rows into the machine hive.
    folder_test::IsolatedFolders folders;
    struct Case {
        CLSID clsid;
        IID face;
        // What GetClassID reports when not the class itself: the pull-mode sources
        // report their base's.
        CLSID reported = GUID_NULL;
    };
    // Rows with two values leave reported at GUID_NULL, which the loop reads as the row's own
    // clsid.
    const Case cases[] = {
        {Equalizer::Clsid, IEqualizer::Iid},
        {InternalVideoRenderer::Clsid, IFrameGrabber::Iid},
        {InternalAudioRenderer::Clsid, IAudioTap::Iid},
        {Deaccelerator::DeacceleratorClsid, IBaseFilter::Iid},
        {Deaccelerator::QcClsid, IBaseFilter::Iid},
        {DtsAc3Source::Clsid, IFileSourceFilter::Iid},
        {AviSplitter::Clsid, IMediaSeeking::Iid},
        {FlvSplitter::Clsid, IAMOpenProgress::Iid},
        {HttpStreamSource::Clsid, IAMOpenProgress::Iid, AsyncReader::Clsid},
        {FlvHttpSource::Clsid, IDownloadControl::Iid, AsyncReader::Clsid},
        {AsfReaderFilter::Clsid, IWMReaderAdvanced2::Iid},
        {QuickTimeSource::Clsid, IAMOpenProgress::Iid},
    };
    ComPtr<IUnknown> object;
    // The loop below makes the same class successfully, so registration accounts for the
    // difference.
    EXPECT_EQ(CoCreateInstance(Equalizer::Clsid, nullptr, CLSCTX_INPROC_SERVER, IUnknown::Iid,
                               reinterpret_cast<void**>(object.GetAddressOf())),
              REGDB_E_CLASSNOTREG);
    ASSERT_EQ(RegisterGraphLibrary(), S_OK);
    // Repeating the registration has to give plain S_OK again, not an error or S_FALSE.
    EXPECT_EQ(RegisterGraphLibrary(), S_OK);
    for (const Case& c : cases) {
        ComPtr<IUnknown> face;
        ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, c.face,
                                   reinterpret_cast<void**>(face.GetAddressOf())),
                  S_OK);
        ComPtr<IBaseFilter> filter;
        // GetClassID reaches IBaseFilter through IPersist, so whichever face was requested must
        // lead there.
        ASSERT_EQ(face->QueryInterface(IBaseFilter::Iid, reinterpret_cast<void**>(filter.GetAddressOf())), S_OK);
        // Zeroed, so a GetClassID that writes nothing fails the comparison.
        CLSID reported{};
        filter->GetClassID(&reported);
        EXPECT_EQ(reported, c.reported == GUID_NULL ? c.clsid : c.reported);
    }
    // The graph layer came with it.
    ComPtr<IUnknown> graph;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IUnknown::Iid,
                               reinterpret_cast<void**>(graph.GetAddressOf())),
              S_OK);
    ComPtr<IUnknown> aggregated;
    // Any non-null outer object serves. COM lets an aggregating caller request only IUnknown, so
    // asking for that leaves the outer object as the reason for refusal.
    ComPtr<IUnknown> outer = graph;
    EXPECT_EQ(CoCreateInstance(Equalizer::Clsid, outer.Get(), CLSCTX_INPROC_SERVER, IUnknown::Iid,
                               reinterpret_cast<void**>(aggregated.GetAddressOf())),
              CLASS_E_NOAGGREGATION);
}
}
