// The picture controls: the image text and its fallbacks, the slide show driven by ticks,
// script sources, focus only where the skin allows it, and pasting a picture from the
// clipboard into an image of the loaded module on a real X server.
#include "LumaroControls/Image.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/plugins/PluginModule.h"
#include "LumaroControls/ControlsTestHelpers.h"
#include "LumaroControls/ImageBox.h"
#include "LumaroControls/ImageList.h"
#include "LumaroControls/PageTestHelpers.h"
#include "idl/Extensions.h"
#include "idl/LumaroPage.h"
#include "idl/Vmsg.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/fs/KnownFolders.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/screen/Clipboard.h"
#include "platform/shell/DataBlocksHelpers.h"
#include "platform/text/Utf.h"
#include "platform/window/ClipboardFormats.h"
#include "support/ChildProcess.h"
#include "support/DesktopProgram.h"
#include "support/XServerRun.h"
#include "support/page_harness/PageHarness.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>

using namespace controls_test;

namespace {

using Events = std::vector<std::string>;

// The cast is unchecked, so pass only a control placed as "image"; "imagerect" and "imagetext"
// elements are other classes and are cast where they are used. The reference is valid only while
// the PlacedControl keeps its element.
Image& AsImage(const PlacedControl& control)
{
    return *static_cast<Image*>(control.element.Get());
}

// Draws one frame before reading the list, because a control may take its text only at its draw,
// as a script source does. The draw also leaves its lines in the site's log, so a caller that
// compares events has to take them first.
std::vector<ImageEntry> PicturesAfterDraw(PlacedControl& image)
{
    EXPECT_EQ(image.element->Draw(), S_OK);
    return AsImage(image).Pictures();
}

// An 8 x 8 picture of one colour (0xRRGGBB) as a 24-bit DIB, bottom row first.
std::string SolidDib(std::uint32_t colour)
{
    // The size is 40 + 8 x 8 x 3 = 232 bytes. A DIB row must fill a multiple of 4 bytes; 8 pixels
    // of 3 bytes make 24, so no padding is written. Another width would need padded rows here and
    // in the pixel loop. The header fields left at zero mean an uncompressed picture.
    std::string dib(40 + 8 * 8 * 3, '\0');
    const std::int32_t header[] = {40, 8, 8};
    std::memcpy(dib.data(), header, sizeof header);
    // These are two 16-bit fields after the three 32-bit ones, hence a second array copied to
    // offset 12. Widening them to 32 bits would shift the bit count out of its place.
    const std::uint16_t planesAndBits[] = {1, 24};
    std::memcpy(&dib[12], planesAndBits, sizeof planesAndBits);
    // The bytes go in the order blue, green, red: 0x0000FF is stored as FF 00 00 and 0xFF0000 as
    // 00 00 FF. As every pixel is the same, the bottom-up row order makes no difference to the
    // picture.
    for (std::size_t pixel = 40; pixel < dib.size(); pixel += 3) {
        dib[pixel] = static_cast<char>(colour & 0xFF);
        dib[pixel + 1] = static_cast<char>((colour >> 8) & 0xFF);
        dib[pixel + 2] = static_cast<char>((colour >> 16) & 0xFF);
    }
    return dib;
}

// The DIB as a bitmap file: the file header, then the DIB (no palette).
std::string BitmapFile(const std::string& dib)
{
    std::string file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    // For the 8 x 8 DIB this is 14 + 232 = 246 bytes, and the pixels begin at 14 + 40 = 54. The
    // offset holds only for a 40-byte header without a palette, which is what SolidDib makes.
    const std::uint32_t size = static_cast<std::uint32_t>(file.size() + dib.size());
    const std::uint32_t pixels = 14 + 40;
    // Offsets 2 and 10 are not multiples of 4, so the values are copied bytewise instead of being
    // stored through a 32-bit pointer.
    std::memcpy(&file[2], &size, sizeof size);
    std::memcpy(&file[10], &pixels, sizeof pixels);
    return file + dib;
}

// The script of a page that keeps a dropped picture: at an image's drop it writes the
// engine's dropped bitmap to file and shows that file in the image; it counts the drops.
class DroppedPicturePage final : public ComObject<ILumaroPage> {
public:
    // The engine and the counter are kept by reference, so both must exist for as long as the page
    // can be notified. The path is copied. The counter is atomic because the test reads it outside
    // the harness runs in which the drop is made.
    DroppedPicturePage(OsdEngine& engine, std::string file, std::atomic<int>& drops)
            : engine_(engine),
              file_(std::move(file)),
              drops_(drops)
    {}

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT InitPage(VARIANT, VARIANT, ILumaroPropertyBag*) override { return S_OK; }
    HRESULT RestorePageState(ILumaroPropertyBag*) override { return S_OK; }
    HRESULT OnExit(ILumaroPropertyBag*, VARIANT_BOOL) override { return S_OK; }
    HRESULT PostExit() override { return S_OK; }
    HRESULT Unload() override { return S_OK; }
    HRESULT Compact() override { return S_OK; }
    HRESULT OnMessage(LONG, VARIANT_BOOL* handled) override
    {
        *handled = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT OnTimeElapsed(LONG, VARIANT_BOOL* refresh) override
    {
        *refresh = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT OnSelect(IDispatch*, VARIANT_BOOL* handled) override
    {
        *handled = VARIANT_FALSE;
        return S_OK;
    }
    // Every path but the last returns S_OK, so a drop without a bitmap, or from a control that is
    // not an image, leaves the picture as it was. The last one passes on the result of setting the
    // image.
    HRESULT OnControlNotify(IDispatch* control, LONG code, VARIANT, VARIANT, VARIANT*) override
    {
        if (code != CTRLN_ImageDropped)
            return S_OK;
        // Counted before the checks below, so a repeated notification shows in the count even when
        // it brings no picture.
        ++drops_;
        // A borrowed pointer: it is not released here, and the page doesn't keep it after this
        // call.
        IStream* picture = engine_.Input().DroppedBitmap();
        ComPtr<ILumaroImage> image;
        if (!picture || !control
            || FAILED(control->QueryInterface(ILumaroImage::Iid, reinterpret_cast<void**>(image.GetAddressOf()))))
            return S_OK;
        // The stream's position is wherever its last user left it; without going back to the start
        // the copy could lack its beginning or be empty.
        picture->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
        std::ofstream out(file_, std::ios::binary);
        char buffer[4096];
        ULONG read = 0;
        // Reading past the end of a stream is a success with a count of 0, not an error, so the
        // count ends the loop and a failed call ends it too. The write uses the count because the
        // last block is usually shorter than the buffer.
        while (SUCCEEDED(picture->Read(buffer, sizeof buffer, &read)) && read > 0)
            out.write(buffer, read);
        // Closed before the image gets the path, so that buffered bytes are on disk when the
        // picture is loaded.
        out.close();
        return image->SetImageNoTransition(Bstr(Utf8ToWide(file_)).Get());
    }
    HRESULT OnEvent(BSTR) override { return S_OK; }
    HRESULT ShowTooltip(BSTR) override { return S_OK; }

private:
    OsdEngine& engine_;
    std::string file_;
    std::atomic<int>& drops_;
};

} // namespace

TEST(ImageTest, TheImageTextNamesOnePictureAndItsFallbackPerLine)
{
    // Each line is cut at its first "|" and both halves lose the white space around them, so
    // "x|y|z" gives "x" with the fallback "y|z". Blank lines give nothing, and a line with a
    // fallback but no name, like the orphan one, is dropped. A line without "|" has an empty
    // fallback.
    const struct {
        const wchar_t* text;
        std::vector<ImageEntry> entries;
    } cases[] = {
        {L"a.png|b.png", {{L"a.png", L"b.png"}}},
        {L" one.jpg \t| two.jpg\r\n\n\tthree.jpg\r\n | orphan.jpg\n", {{L"one.jpg", L"two.jpg"}, {L"three.jpg", L""}}},
        {L"", {}},
        {L"x|y|z", {{L"x", L"y|z"}}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ParseImageText(test.text), test.entries) << Narrow(test.text);

    PlacedControl image(L"image", L"<image>front.png|back.png</image>");
    EXPECT_EQ(PicturesAfterDraw(image), (std::vector<ImageEntry>{{L"front.png", L"back.png"}}));
    PlacedControl empty(L"image", L"<image/>");
    EXPECT_EQ(PicturesAfterDraw(empty), std::vector<ImageEntry>{}) << "no text and no \"src\"";
    // The element has no attribute for it, so this is the default: the aspect is kept unless the
    // skin says otherwise.
    EXPECT_EQ(AsImage(empty).SkinValues().keepAspect, 1);
}

TEST(ImageTest, ASlideShowChangesPictureEveryIntervalOfTicks)
{
    PlacedControl image(L"image", L"<image interval='5000' image-switch-effect='switch'>a\nb\nc</image>");
    Image& control = AsImage(image);
    EXPECT_EQ(image.element->Draw(), S_OK);
    // Takes the lines of the first draw out of the log, so that the last event read in the loop
    // below can only come from a tick.
    image.site->TakeEvents();
    LONG index = -1;
    // Three pictures starting at index 0: the changes lead to 1 and 2, wrap round to 0 and come to
    // 1 again.
    const LONG expected[] = {1, 2, 0, 1};
    for (LONG change : expected) {
        // Four ticks of 1000 ms add up to 4000, short of the interval of 5000, so none asks for a
        // redraw. The fifth reaches 5000 and changes the picture. That each round takes five ticks
        // again shows that the elapsed time starts over at a change.
        for (int second = 0; second < 4; ++second) {
            BOOL refresh = FALSE;
            image.element->OnTimeElapsed(1000, &refresh);
            EXPECT_FALSE(refresh);
        }
        BOOL refresh = FALSE;
        image.element->OnTimeElapsed(1000, &refresh);
        EXPECT_TRUE(refresh);
        control.GetCurrentImageIndex(&index);
        EXPECT_EQ(index, change);
        EXPECT_EQ(image.site->TakeEvents().back(), "switch start");
    }
    // The last change went from 0 to 1, and the control remembers the index it left.
    EXPECT_EQ(control.PreviousIndex(), 0);

    PlacedControl single(L"image", L"<image image-switch-effect='switch'>only</image>");
    single.element->Draw();
    single.site->TakeEvents();
    BOOL refresh = FALSE;
    single.element->OnTimeElapsed(10, &refresh);
    EXPECT_FALSE(refresh) << "one picture never switches";
    EXPECT_EQ(single.site->TakeEvents(), Events{});
}

TEST(ImageTest, AScriptSourceIsEvaluatedAtDrawAndAtTheUpdateEvent)
{
    PlacedControl image(L"image", L"<image scriptlang='javascript' update-event='cover'>Cover()</image>");
    image.site->scriptAnswer = L"first.jpg";
    image.element->Draw();
    // The element's text is handed to the site as a script, and the site's answer, not the script,
    // becomes the image text.
    EXPECT_EQ(image.site->TakeEvents(), Events{"script javascript: Cover()"});
    EXPECT_EQ(AsImage(image).Pictures().front().name, L"first.jpg");
    image.element->Draw();
    EXPECT_EQ(image.site->TakeEvents(), Events{}) << "taken until it changes";

    Bstr script(L"Other()");
    // On a control with a script language the new text is a new script, not a picture name. It is
    // not run here but at the next draw, which is why the answer can still be set after this call.
    AsImage(image).SetImage(script.Get());
    image.site->scriptAnswer = L"second.jpg";
    image.element->Draw();
    EXPECT_EQ(image.site->TakeEvents(), Events{"script javascript: Other()"});
    EXPECT_EQ(AsImage(image).Pictures().front().name, L"second.jpg");
    image.site->scriptAnswer = L"third.jpg";
    // The update event runs the script at once: its line is in the log before any draw. The draw
    // after it then shows the third picture without running the script again.
    EXPECT_EQ(Face<IUpdateListener>(image.element.Get())->OnUpdate(), S_OK);
    EXPECT_EQ(image.site->TakeEvents(), Events{"script javascript: Other()"});
    image.element->Draw();
    EXPECT_EQ(AsImage(image).Pictures().front().name, L"third.jpg");

    PlacedControl plain(L"image", L"<image/>");
    Bstr picture(L"now.jpg");
    AsImage(plain).SetImageNoTransition(picture.Get());
    EXPECT_EQ(AsImage(plain).ImageText(), L"now.jpg") << "without a script the text is the image text at once";
    // Without a script there is nothing to evaluate, so the update event leaves no line in the
    // log.
    Face<IUpdateListener>(plain.element.Get())->OnUpdate();
    EXPECT_EQ(plain.site->TakeEvents(), Events{});
}

TEST(ImageTest, FocusAndPasteOnlyWhereTheSkinAllowsThem)
{
    PlacedControl still(L"image", L"<image/>");
    LONG x = 0, y = 0, w = 0, h = 0;
    // With neither focus nor accepted data in the skin, each input call answers S_FALSE and leaves
    // no event, so the control takes no part in input.
    EXPECT_EQ(still.input->GetInputRect(&x, &y, &w, &h), S_FALSE);
    EXPECT_EQ(still.input->Activate(0, 0, 0), S_FALSE);
    EXPECT_EQ(still.input->PointerMove(5, 5), S_FALSE);
    EXPECT_EQ(still.input->PointerDown(5, 5), S_FALSE);
    EXPECT_EQ(still.input->OnCommand(vmsgPaste), S_FALSE);
    EXPECT_EQ(still.site->TakeEvents(), Events{});

    PlacedControl focusable(L"image", L"<image hasfocus='yes' focus-in-effect='glow'/>");
    // Taking the focus restarts the focus effect, stopping it before starting it, then plays the
    // sound and notifies the page. The comparison holds this order as well as the events.
    EXPECT_EQ(focusable.input->Activate(0, 0, 0), S_OK);
    EXPECT_EQ(focusable.site->TakeEvents(),
              (Events{"glow stop", "glow start", "sound 0", "notify " + std::to_string(CTRLN_ImageSetFocus)}));
    EXPECT_EQ(focusable.input->OnCommand(vmsgPaste), S_FALSE) << "no picture accepted";

    // This image accepts a bitmap but cannot take the focus, so clearing and pasting depend on the
    // accepted type alone.
    PlacedControl accepting(L"image", L"<image accepttype='8'/>");
    EXPECT_EQ(accepting.input->OnCommand(vmsgClearAll), S_OK);
    EXPECT_EQ(accepting.site->TakeEvents(), (Events{"drop 0", "notify 9"}));
    // The command counts as handled even though the clipboard could not be opened. No drop or
    // notification follows, so the page doesn't hear of a paste that brought nothing.
    EXPECT_EQ(accepting.input->OnCommand(vmsgPaste), S_OK);
    EXPECT_EQ(accepting.site->TakeEvents(), Events{}) << "without a display the clipboard does not open";
    EXPECT_EQ(accepting.input->OnCommand(vmsgUp), S_FALSE);
}

TEST(ImageTest, ADragOrADropTakesOnlyTheKindsOfDataTheSkinAccepts)
{
    const std::string focusNotified = "notify " + std::to_string(CTRLN_ImageSetFocus);
    const std::string dropNotified = "notify " + std::to_string(CTRLN_ImageDropped);
    const struct {
        // A decimal mask of kinds, as the skin writes it. In each row the kinds taken are those
        // both accepted and offered: "9" is 8 + 1, so a bitmap, a picture file and a video offered
        // together leave the bitmap and the picture.
        const wchar_t* accept;
        DWORD offered;
        DWORD taken; // 0: refused, the kinds left as offered
    } cases[] = {
        {L"8", kDropBitmap, kDropBitmap},
        {L"8", kDropBitmap | kDropText, kDropBitmap},
        {L"8", kDropPicture | kDropText, 0},
        {L"1", kDropPicture | kDropAudio | kDropText, kDropPicture},
        {L"9", kDropBitmap | kDropPicture | kDropVideo, kDropBitmap | kDropPicture},
        {L"9", kDropAudio | kDropVideo | kDropText, 0},
        {L"31", kDropText, kDropText},
        {L"0", kDropBitmap | kDropPicture | kDropText, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(Narrow(test.accept) + " offered " + std::to_string(test.offered));
        PlacedControl image(L"image", std::wstring(L"<image hasfocus='yes' accepttype='") + test.accept + L"'/>");
        ComPtr<IControlInput> target;
        // Both calls read the offered kinds from this variable and write the taken ones back, so
        // it is set anew before the drop. A refusal leaves it untouched.
        DWORD types = test.offered;
        EXPECT_EQ(image.input->DragOver(50, 10, &types, &target), test.taken ? S_OK : S_FALSE);
        EXPECT_EQ(types, test.taken ? test.taken : test.offered);
        EXPECT_EQ(target.Get(), test.taken ? image.input.Get() : nullptr);
        // A drag that is taken also gives the image the focus, with the sound and notification of
        // any focus change. A refused one must not move the focus, so it leaves no event.
        EXPECT_EQ(image.site->TakeEvents(), (test.taken ? Events{"sound 0", focusNotified} : Events{}));
        // The drop on the image, focused by the drag or by the remote.
        if (!test.taken)
            image.input->Activate(0, 0, 0);
        // An image that refused the drag was focused by hand, so that its drop can be refused only
        // for the kinds of data and not for lack of focus. The events of that focusing are thrown
        // away here.
        image.site->TakeEvents();
        target = nullptr;
        types = test.offered;
        EXPECT_EQ(image.input->Drop(&types, &target), test.taken ? S_OK : S_FALSE);
        EXPECT_EQ(types, test.taken ? test.taken : test.offered);
        EXPECT_EQ(target.Get(), test.taken ? image.input.Get() : nullptr);
        EXPECT_EQ(image.site->TakeEvents(), test.taken ? Events{dropNotified} : Events{}) << "one notification";
    }

    // Only a focused image takes a drop; a drag outside it is refused.
    PlacedControl image(L"image", L"<image accepttype='8'/>");
    DWORD types = kDropBitmap;
    // The kind is the right one here; only the focus is lacking. The target pointer may be null
    // when the caller doesn't want the target.
    EXPECT_EQ(image.input->Drop(&types, nullptr), S_FALSE);
    // The control is 100 wide and 20 high, so x = 150 lies to its right.
    EXPECT_EQ(image.input->DragOver(150, 10, &types, nullptr), S_FALSE);
    EXPECT_EQ(image.site->TakeEvents(), Events{});
    EXPECT_EQ(types, kDropBitmap);
}

// A picture dragged from another program over an image of a page that accepts pictures:
// the image takes the drag, the drop tells the page once while the engine keeps the
// picture, and the page shows it in the image.
TEST(ImageTest, APictureDroppedOnAnImageOfAPageReachesItsPageOnceAndIsShown)
{
    constexpr LONG kWidth = 48;
    constexpr LONG kHeight = 40;
    EXPECT_EQ(RunChild([] {
                  page_harness::PageHarness harness(kWidth, kHeight);
                  const std::string blue = harness.ProgramFolder() + "/blue.bmp";
                  const std::string dropped = harness.ProgramFolder() + "/dropped.bmp";
                  // The name is relative to the program folder, so this writes the file whose full
                  // path the page below uses. The file for the dropped picture doesn't exist until
                  // the page's script writes it.
                  harness.WriteSkinFile("blue.bmp", BitmapFile(SolidDib(0x0000FF)));
                  harness.WriteSkinFile("themes/default/classes.style", "<style/>\n");
                  harness.WriteSkinFile("themes/default/status.page", page_harness::kRootOnlyPage);
                  harness.WriteSkinFile("themes/default/main.page",
                                        "<page xmlns:c='urn:schemas-kelo-com:ui:controls'><controls>"
                                        "<c:image id='cover' pos='8,8' size='32,24' accepttype='8'>"
                                            + blue
                                            + "</c:image></controls><layout><group id='root' root='yes' "
                                              "size='48,40'><controlgroup id='row' size='48,40'><control id='cover'/>"
                                              "</controlgroup></group></layout></page>\n");
                  if (!harness.Device())
                      return d3d_test::Failed(10, "device");
                  std::atomic<int> drops = 0;
                  const HRESULT started =
                      harness.Start(osmVMR9, L"default", [&](OsdEngine& engine, OsdEngineStartValues& values) {
                          // The page uses a control of the plug-in's namespace, so the folder has
                          // to be known before the start loads the page. The script hook is set
                          // here for the same reason.
                          values.pluginFolder = Utf8ToWide(GetDefaultPluginFolder());
                          engine.Hooks().createScriptPage = [&engine, &dropped, &drops](Page&, ILumaroPage** script) {
                              *script = MakeComObject<DroppedPicturePage>(engine, dropped, drops).Detach();
                              return S_OK;
                          };
                      });
                  if (FAILED(started))
                      return d3d_test::Failed(11, "start");
                  harness.Run([&harness] { harness.Engine().ShowOSD(VARIANT_TRUE); });
                  // The colour in the middle of the image once it is drawn (the engine's
                  // file-read worker loads pictures), or 0 when it never is.
                  const auto shown = [&harness](std::uint32_t colour) {
                      const std::vector<std::uint32_t> pixels =
                          controls_test::RenderUntil(harness, [colour](const std::vector<std::uint32_t>& frame) {
                              // The middle of the image: it lies at 8,8 and is 32 x 24, so its
                              // centre is 8 + 16 = 24 and 8 + 12 = 20. That pixel is at index 20 x
                              // 48 + 24 = 984.
                              return d3d_test::Near(frame[20 * kWidth + 24], colour, 2);
                          });
                      // Checked again because waiting can end with a last frame that never showed
                      // the colour.
                      return !pixels.empty() && d3d_test::Near(pixels[20 * kWidth + 24], colour, 2);
                  };
                  if (!shown(0xFF0000FF))
                      return d3d_test::Failed(12, "the image's own picture");

                  // Text is offered along with the bitmap so that the narrowing shows: the skin
                  // accepts only the kind 8, and the flags must come back as the bitmap alone.
                  DWORD flags = kDropBitmap | kDropText;
                  bool takenDrag = false;
                  harness.Run([&] {
                      ComPtr<IControlInput> target;
                      // The position is given as fractions of the frame: 24 / 48 and 20 / 40 are
                      // both 0.5, the middle of the image.
                      harness.Engine().Input().DropTargetAt(24.0f / kWidth, 20.0f / kHeight, &flags, &target);
                      // Noted before the drop, since AcceptDrop is given the same variable and may
                      // change it.
                      takenDrag = target != nullptr;
                      // A picture dragged from another program: a DIB and nothing else.
                      const ComPtr<shell_test::DataBlocks> data = MakeComObject<shell_test::DataBlocks>();
                      data->blocks[CF_DIB] = SolidDib(0xFF0000);
                      harness.Engine().Input().AcceptDrop(data.Get(), flags, &target);
                  });
                  if (!takenDrag || flags != kDropBitmap)
                      return d3d_test::Failed(13, "the drag, narrowed to the picture");
                  // Exactly one: both a lost and a doubled notification fail here. It is checked
                  // before the picture, which could look right even after two drops.
                  if (drops != 1)
                      return d3d_test::Failed(14, "one notification");
                  if (!shown(0xFFFF0000))
                      return d3d_test::Failed(15, "the dropped picture");
                  return 0;
              }),
              0);
}

TEST(ImageTest, ThePictureBoxesKeepTheirSkinValues)
{
    PlacedControl box(L"imagerect", L"<imagerect image='front' image-top='lid' depth='0'/>");
    EXPECT_EQ(static_cast<ImageRect*>(box.element.Get())->SkinValues().depth, 0);
    EXPECT_EQ(std::wstring(static_cast<ImageRect*>(box.element.Get())->SkinValues().imageTop.name), L"lid");
    // A picture box has no input interface at all, unlike an image, which has one and declines the
    // calls.
    EXPECT_FALSE(box.input) << "no input";
    PlacedControl text(L"imagetext", L"<imagetext angle='-90' shift='3,4' shiftxcoeff='0.5'>Side</imagetext>");
    const ImageTextValues& values = static_cast<ImageText*>(text.element.Get())->SkinValues();
    EXPECT_EQ(values.angle, -90);
    EXPECT_EQ(values.shift[1], 4);
    // 0.5 has an exact binary form, so the float can be compared for equality.
    EXPECT_EQ(values.shiftXCoefficient, 0.5f);
    EXPECT_EQ(std::wstring(values.text.Get()), L"Side");
    // A clone must bring the skin values with it, without loading the element again.
    ComPtr<IControlElement> clone;
    ASSERT_EQ(text.element->Clone(&clone), S_OK);
    EXPECT_EQ(static_cast<ImageText*>(clone.Get())->SkinValues().angle, -90);
}

TEST(ImageTest, APictureOnTheClipboardIsPastedIntoAnImageOfTheLoadedModule)
{
    LUMARO_RUN_TEST_ON_X_SERVER();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // The host puts the picture through its own copy of the window layer.
    HGLOBAL picture = GlobalAlloc(GMEM_MOVEABLE, 40);
    // The content doesn't matter here, only the size: the 40 bytes come back as "drop 40" below.
    std::memset(GlobalLock(picture), 0x5a, 40);
    GlobalUnlock(picture);
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    // The clipboard takes movable memory only, unlocked when it is handed over. On success it
    // returns the same handle and owns the block from then on, so the test doesn't free it.
    ASSERT_EQ(SetClipboardData(CF_DIB, picture), picture);
    // Only one opener at a time can have the clipboard, so it is closed before the control tries
    // to paste from it.
    CloseClipboard();

    const std::string path = LUMARO_CONTROLS_MODULE;
    ComPtr<IControlExtension> extension;
    void* module = nullptr;
    ASSERT_EQ(CreateObjectFromDll(std::wstring(path.begin(), path.end()), CLSID_ControlExtension,
                                  IControlExtension::Iid, reinterpret_cast<void**>(&extension), &module),
              S_OK);
    Bstr type(L"image");
    Bstr space(kControlsNamespace);
    ComPtr<IControlElement> element;
    ASSERT_EQ(extension->CreateControl(type.Get(), space.Get(), &element), S_OK);
    ComPtr<ControlsTestSite> site = MakeComObject<ControlsTestSite>();
    // The site comes before the properties and the attaching, in the order a page would use, so
    // that the control has it when it first needs it.
    element->SetSite(site.Get());
    ASSERT_TRUE(SUCCEEDED(element->LoadProperties(ParseElement(L"<image accepttype='8'/>").Get(), nullptr, nullptr)));
    element->Attach();
    // Clears what loading and attaching may have logged, so that the next comparison holds the
    // paste alone.
    site->TakeEvents();
    EXPECT_EQ(Face<IControlInput>(element.Get())->OnCommand(vmsgPaste), S_OK);
    // The picture is offered with its size in bytes, the page is notified, and then the picture is
    // withdrawn. A page can therefore get it only while it handles the notification.
    EXPECT_EQ(site->TakeEvents(), (Events{"drop 40", "notify 9", "drop 0"}));
    {
        // Another program's PNG, read by the module's copy of the layer: a 3 x 2 bitmap of
        // 32-bit pixels after its 40-byte header.
        SurfacePtr surface;
        ASSERT_EQ(CreateSurface(3, 2, false, &surface), S_OK);
        std::vector<std::uint8_t> png;
        ASSERT_EQ(EncodePng(surface.get(), &png), S_OK);
        test_support::DesktopProgram other("CLIPBOARD", {{"image/png", std::string(png.begin(), png.end())}});
        // The paste must not start before the other program owns the clipboard, or it would find
        // the block put there earlier and log 40 again.
        ASSERT_TRUE(other.Owning());
        EXPECT_EQ(Face<IControlInput>(element.Get())->OnCommand(vmsgPaste), S_OK);
        // The PNG arrives as a bitmap in memory: 40 bytes of header and 3 x 2 pixels of 4 bytes,
        // 40 + 24 = 64.
        EXPECT_EQ(site->TakeEvents(), (Events{"drop 64", "notify 9", "drop 0"}));
    }
    // The control is detached and released before the clipboard is emptied and the video system it
    // pastes through is shut down.
    element->Detach();
    element = nullptr;
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(ImageTest, DrawBlendsTheBackgroundOfTheStateLeftAndGivesTheSwitchEffectToThePictureLayer)
{
    PlacedControl image(L"image",
                        L"<image image-back='b' image-back-focus='bf' image-back-pressed='bp' hasfocus='yes' "
                        L"focus-in-effect='fin' image-switch-effect='sw'/>");
    // The picture line names the background of the present state and, after the slash, the one of
    // the state left. At rest both are "b". The switch effect goes on layer 1, which holds the
    // picture, while the background is drawn on layer 0.
    EXPECT_EQ(image.Drawn(), (Events{"L0 clear", "L1 clear", "L1 add sw", "image b/b 0,0 100x20 L0"}));
    image.input->Activate(0, 0, 0);
    // While the focus effect runs, the background blends from "b" to "bf". The focus effect goes
    // on both layers, and on layer 1 it is added before the switch effect.
    EXPECT_EQ(image.Drawn(),
              (Events{"L0 clear", "L1 clear", "L0 add fin", "L1 add fin", "L1 add sw", "image bf/b 0,0 100x20 L0"}));
    // Without effects the press shows until the tick.
    image.site->xcard = true;
    image.input->Select(0, 0, 0);
    // With effects off there are no layers to clear and no blend, so the pressed background stands
    // for both states.
    EXPECT_EQ(image.Drawn(), Events{"image bp/bp 0,0 100x20 L0"});
}

TEST(ImageTest, ThePictureTakesTheMatOfTheLookLeftWhileTheTransitionRuns)
{
    PlacedControl image(L"image",
                        L"<image image-mat='m' image-mat-focus='mf' image-mat-pressed='mp' hasfocus='yes' "
                        L"focus-in-effect='fin' pressed-effect='press'>a.jpg</image>");
    // Each call draws a frame and keeps only the requests made to the picture objects, so two
    // calls in a row show two frames.
    auto requests = [&image] {
        Events lines;
        for (const std::string& line : image.Drawn())
            if (line.find(" request ") != std::string::npos)
                lines.push_back(line);
        return lines;
    };
    EXPECT_EQ(requests(), Events{"P0 request a.jpg/a.jpg mask - mat m -> ready"});
    image.input->Activate(0, 0, 0);
    EXPECT_EQ(requests(), Events{"P0 request a.jpg/a.jpg mask - mat mf/m -> ready"});
    // With effects the press is carried by its effect: the look now is focused again.
    image.input->Select(0, 0, 0);
    EXPECT_EQ(requests(), Events{"P0 request a.jpg/a.jpg mask - mat mf/mp -> ready"});
    image.site->xcard = true;
    // The press was made while effects were on, so its look has passed already. Turning the
    // effects off now ends the blend and leaves the focused mat alone.
    EXPECT_EQ(requests(), Events{"P0 request a.jpg/a.jpg mask - mat mf -> ready"});
}

TEST(ImageTest, APictureBoxWithoutDepthDrawsItsFrontOnly)
{
    PlacedControl box(L"imagerect", L"<imagerect image='front' image-top='top' image-left='left' depth='0'/>");
    // With a depth of 0 the sides would have no extent, so the top and left pictures are not drawn
    // although the skin names them.
    EXPECT_EQ(box.Drawn(), (Events{"L0 clear", "image front/front 0,0 100x20 L0"}));
}

TEST(ImageTest, APictureBoxTurnsEachSideOutOfItsRectangleToTheDepth)
{
    PlacedControl box(L"imagerect",
                      L"<imagerect image='front' image-top='top' image-bottom='bottom' "
                      L"image-left='left' image-right='right' depth='8'/>");
    box.site->x = 10;
    box.site->y = 30;
    // Throws away the calls recorded so far, so that the five counted below come from the draw at
    // the new position.
    box.site->drawing->Take();
    EXPECT_EQ(box.Drawn(),
              (Events{"L0 clear", "image top/top 10,30 100x20 world L0", "image bottom/bottom 10,30 100x20 world L0",
                      "image left/left 10,30 100x20 world L0", "image right/right 10,30 100x20 world L0",
                      "image front/front 10,30 100x20 L0"}));
    const std::vector<DrawCall> calls = box.site->drawing->Take();
    // Four sides and then the front, which comes last and so lies over them. It is the only one
    // drawn without a matrix.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_FALSE(calls[4].transformed);
    // Where the rectangle's top-left and bottom-right corners go, as row vectors.
    struct Point {
        float x, y, z;
    };
    // Multiplies the row vector (x, y, 0, 1) by the matrix: elements 12 to 14 are the translation,
    // and the third row is left out because z is 0 on the flat rectangle.
    auto moved = [](const DrawCall& call, float x, float y) {
        const float* m = call.world;
        return Point{x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13], x * m[2] + y * m[6] + m[14]};
    };
    // The entries stand in the order in which the sides are drawn, as the loop pairs them by
    // index. For the top, the rectangle from 10,30 to 110,50 keeps y at 30 while its height of 20
    // is turned into the depth of 8: y = 30 goes to z = 8 and y = 50 to z = 0, on the front's top
    // edge.
    const struct {
        Point topLeft, bottomRight;
    } sides[] = {
        {{10, 30, 8}, {110, 30, 0}}, // top: folded onto the top edge
        {{10, 10, 0}, {110, 10, 8}}, // bottom
        {{10, 30, 8}, {10, 50, 16}}, // left: onto the left edge
        {{110, 30, 0}, {110, 50, -8}} // right: onto the right edge
    };
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(calls[i].transformed) << i;
        for (const auto& [corner, expected] : {std::pair{moved(calls[i], 10, 30), sides[i].topLeft},
                                               std::pair{moved(calls[i], 110, 50), sides[i].bottomRight}}) {
            // The matrices are float products of turns and scales, so the corners are compared
            // with a tolerance.
            EXPECT_NEAR(corner.x, expected.x, 1e-3) << i;
            EXPECT_NEAR(corner.y, expected.y, 1e-3) << i;
            EXPECT_NEAR(corner.z, expected.z, 1e-3) << i;
        }
    }
}

namespace {

// The picture objects' lines of what the image drew.
Events PictureLines(const Events& drawn)
{
    Events lines;
    for (const std::string& line : drawn) {
        if (line.starts_with("P"))
            lines.push_back(line);
    }
    return lines;
}

// Draws a frame on each call, so calling it twice moves a scripted load on by one frame.
Events PicturesDrawn(PlacedControl& image)
{
    return PictureLines(image.Drawn());
}

} // namespace

TEST(ImageTest, ThePictureObjectShowsThePictureInItsMatAndTheFallbackWhileItCannot)
{
    const std::wstring mats = L"<image image-mat='mat' image-mat-mask='mask' ";
    // The first request for the picture answers that it is loading and the next one that it is
    // ready.
    const PictureLoad loading{1, S_OK};
    // Fails from the first request on. The control still asks for the picture again in each frame
    // and then shows the fallback.
    const PictureLoad failing{0, E_FAIL};
    const struct {
        const char* what;
        std::wstring xml;
        // How each named picture loads; a name not listed is ready at its first request.
        std::map<std::wstring, PictureLoad> loads;
        // The lines of one frame. P0 is the object of the first picture and P1 that of its
        // fallback, which is asked only when P0 isn't ready. A missing fallback is requested with
        // an empty name and drawn all the same. Whether mat and mask apply is decided by the
        // ending of the main picture's name, in either case of letters, so b.jpg goes without them
        // too when it stands in for a.PNG.
        Events first;
        Events second;
    } cases[] = {
        {"ready",
         mats + L">a.jpg|b.jpg</image>",
         {},
         {"P0 request a.jpg/a.jpg mask mask mat mat -> ready", "P0 draw 0,0 L1"},
         {"P0 request a.jpg/a.jpg mask mask mat mat -> ready", "P0 draw 0,0 L1"}},
        {"loading, then ready",
         mats + L">a.jpg|b.jpg</image>",
         {{L"a.jpg", loading}},
         {"P0 request a.jpg/a.jpg mask mask mat mat -> loading", "P1 request b.jpg/a.jpg mask mask mat mat -> ready",
          "P1 draw 0,0 L1"},
         {"P0 request a.jpg/a.jpg mask mask mat mat -> ready", "P0 draw 0,0 L1"}},
        {"failed: the fallback every time",
         mats + L">a.jpg|b.jpg</image>",
         {{L"a.jpg", failing}},
         {"P0 request a.jpg/a.jpg mask mask mat mat -> failed", "P1 request b.jpg/a.jpg mask mask mat mat -> ready",
          "P1 draw 0,0 L1"},
         {"P0 request a.jpg/a.jpg mask mask mat mat -> failed", "P1 request b.jpg/a.jpg mask mask mat mat -> ready",
          "P1 draw 0,0 L1"}},
        {"a failed picture without fallback",
         mats + L">a.jpg</image>",
         {{L"a.jpg", failing}},
         {"P0 request a.jpg/a.jpg mask mask mat mat -> failed", "P1 request /a.jpg mask mask mat mat -> ready",
          "P1 draw 0,0 L1"},
         {"P0 request a.jpg/a.jpg mask mask mat mat -> failed", "P1 request /a.jpg mask mask mat mat -> ready",
          "P1 draw 0,0 L1"}},
        {"\"src\" and \"srcdef\" without image text",
         mats + L"src='s.jpg' srcdef='d.jpg'/>",
         {{L"s.jpg", failing}},
         {"P0 request s.jpg/s.jpg mask mask mat mat -> failed", "P1 request d.jpg/s.jpg mask mask mat mat -> ready",
          "P1 draw 0,0 L1"},
         {"P0 request s.jpg/s.jpg mask mask mat mat -> failed", "P1 request d.jpg/s.jpg mask mask mat mat -> ready",
          "P1 draw 0,0 L1"}},
        {"a \".png\" goes without mat and mask",
         mats + L">a.PNG|b.jpg</image>",
         {{L"a.PNG", failing}},
         {"P0 request a.PNG/a.PNG mask - mat - -> failed", "P1 request b.jpg/a.PNG mask - mat - -> ready",
          "P1 draw 0,0 L1"},
         {"P0 request a.PNG/a.PNG mask - mat - -> failed", "P1 request b.jpg/a.PNG mask - mat - -> ready",
          "P1 draw 0,0 L1"}},
        {"unless \"alwaysusemat\"",
         mats + L"alwaysusemat='yes'>a.png</image>",
         {},
         {"P0 request a.png/a.png mask mask mat mat -> ready", "P0 draw 0,0 L1"},
         {"P0 request a.png/a.png mask mask mat mat -> ready", "P0 draw 0,0 L1"}},
        {"a name that only contains .png",
         mats + L">a.png.jpg</image>",
         {},
         {"P0 request a.png.jpg/a.png.jpg mask mask mat mat -> ready", "P0 draw 0,0 L1"},
         {"P0 request a.png.jpg/a.png.jpg mask mask mat mat -> ready", "P0 draw 0,0 L1"}},
        {"no picture", mats + L"/>", {}, {}, {}},
    };
    // Image sources keep their names.
    const ComPtr<NameResolver> names = MakeComObject<NameResolver>();
    for (const auto& test : cases) {
        PlacedControl image(L"image", test.xml, names.Get());
        // Set before the first draw, as the pictures are requested while drawing.
        image.site->drawing->pictures.loads = test.loads;
        EXPECT_EQ(PicturesDrawn(image), test.first) << test.what;
        EXPECT_EQ(PicturesDrawn(image), test.second) << test.what << ": the next frame";
    }
}

TEST(ImageTest, ThePictureSwitchesFromThePictureShownBeforeWhileTheSwitchEffectRuns)
{
    // Without effects (the Xcard display) no switch effect is made.
    for (const bool xcard : {false, true}) {
        SCOPED_TRACE(xcard ? "effects off" : "effects on");
        const std::wstring effect = xcard ? L"" : L"image-switch-effect='sw'";
        // A slide show: the next picture switches from the one before.
        PlacedControl show(L"image", L"<image interval='1000' " + effect + L">a\nb</image>");
        show.site->xcard = xcard;
        // Each picture has two objects, its own and its fallback's: "a" has P0 and P1, and "b" has
        // P2 and P3. That is why the next picture appears as P2.
        EXPECT_EQ(PicturesDrawn(show), (Events{"P0 request a/a mask - mat - -> ready", "P0 draw 0,0 L1"}));
        BOOL refresh = FALSE;
        show.element->OnTimeElapsed(1000, &refresh);
        EXPECT_TRUE(refresh);
        // With the effect running, the request names the new picture and the one it switches from.
        // Without effects it names the new one twice, and it shows at once.
        EXPECT_EQ(PicturesDrawn(show),
                  (Events{xcard ? "P2 request b/b mask - mat - -> ready" : "P2 request b/a mask - mat - -> ready",
                          "P2 draw 0,0 L1"}));
        // Without a switch effect in the skin there is none to find, so the pointer is null in the
        // round with effects off. Otherwise the test ends the effect by hand, since no clock runs
        // it here.
        if (TestControlEffect* effect = ControlsTestSite::EffectOf(AsImage(show).SkinValues().imageSwitchEffect))
            effect->running = false;
        EXPECT_EQ(PicturesDrawn(show), (Events{"P2 request b/b mask - mat - -> ready", "P2 draw 0,0 L1"}))
            << "the switch has ended";

        // One picture replaced by another: the kept picture is the one switched from, and
        // a fallback request switches from it too.
        PlacedControl single(L"image", L"<image " + effect + L">a|a2</image>");
        single.site->xcard = xcard;
        single.site->drawing->pictures.loads[L"b"] = PictureLoad{0, E_FAIL};
        // A frame has to be drawn first, so that there is a picture shown that the next one can
        // switch from.
        single.Drawn();
        Bstr next(L"b|b2");
        AsImage(single).SetImage(next.Get());
        // "b" fails, so "b2" takes its place, and with effects it switches from "a", the picture
        // last shown, not from the failed one. The replaced text gets new objects, P2 and P3.
        EXPECT_EQ(PicturesDrawn(single),
                  xcard ? (Events{"P2 request b/b mask - mat - -> failed", "P3 request b2/b mask - mat - -> ready",
                                  "P3 draw 0,0 L1"})
                        : (Events{"P2 request b/a mask - mat - -> failed", "P3 request b2/a mask - mat - -> ready",
                                  "P3 draw 0,0 L1"}));
        // Without a transition the new picture shows at once when the effect is idle.
        if (TestControlEffect* effect = ControlsTestSite::EffectOf(AsImage(single).SkinValues().imageSwitchEffect))
            effect->running = false;
        Bstr still(L"c");
        AsImage(single).SetImageNoTransition(still.Get());
        // The picture is named twice in both rounds: nothing is switched from, even though the
        // skin has a switch effect in one of them.
        EXPECT_EQ(PicturesDrawn(single), (Events{"P4 request c/c mask - mat - -> ready", "P4 draw 0,0 L1"}));
    }
}

TEST(ImageTest, TheMatFollowsTheStateAndThePictureTakesTheSkinsGeometry)
{
    PlacedControl image(L"image",
                        L"<image image-mat='m' image-mat-focus='mf' image-mat-pressed='mp' hasfocus='yes' "
                        L"margin='1,*2,3,4' margin-mat='5,6,7,8' perspective-left='9,10' perspective-right='11,12' "
                        L"thumbnail='yes' keepaspect='no'>a.jpg</image>");
    image.site->x = 7;
    image.site->y = 9;
    EXPECT_EQ(PicturesDrawn(image), (Events{"P0 request a.jpg/a.jpg mask - mat m -> ready", "P0 draw 7,9 L1"}));
    // The star before the second margin makes the right one relative, which the flag carries while
    // the number stays 2. The position 7,9 is not part of the geometry; it goes to the draw call.
    const PictureGeometry geometry{100,      20,    {1, 2, 3, 4}, kMarginRightRelative, {5, 6, 7, 8}, {9, 10},
                                   {11, 12}, false, true};
    EXPECT_EQ(image.site->drawing->pictures.lastGeometry, geometry);
    image.input->Activate(0, 0, 0);
    // There is no focus effect in this skin, so no transition runs and the request names the new
    // mat alone.
    EXPECT_EQ(PicturesDrawn(image).front(), "P0 request a.jpg/a.jpg mask - mat mf -> ready");
    image.input->PointerDown(10, 12);
    EXPECT_EQ(PicturesDrawn(image).front(), "P0 request a.jpg/a.jpg mask - mat mp -> ready");
}

TEST(ImageTest, InvalidatingTheCacheLoadsEveryPictureAgainAndReleasingLetsTheObjectsGo)
{
    PlacedControl image(L"image", L"<image>a.jpg|b.jpg\nc.jpg</image>");
    PictureRecords& pictures = image.site->drawing->pictures;
    pictures.loads[L"a.jpg"] = PictureLoad{1, S_OK};
    EXPECT_EQ(PicturesDrawn(image),
              (Events{"P0 request a.jpg/a.jpg mask - mat - -> loading", "P1 request b.jpg/a.jpg mask - mat - -> ready",
                      "P1 draw 0,0 L1"}));
    EXPECT_EQ(PicturesDrawn(image), (Events{"P0 request a.jpg/a.jpg mask - mat - -> ready", "P0 draw 0,0 L1"}));
    // Two lines make four objects, although "c.jpg" has no fallback and has not been shown yet.
    EXPECT_EQ(pictures.alive, 4) << "a picture and a fallback object per line";

    EXPECT_EQ(AsImage(image).InvalidateCache(), S_OK);
    // Reads the log without drawing a frame. Every object is told, including those of the picture
    // not shown, and none is replaced: the next frame still uses P0 and P1.
    EXPECT_EQ(image.site->TakeDraws(), (Events{"P0 invalidate", "P1 invalidate", "P2 invalidate", "P3 invalidate"}));
    EXPECT_EQ(PicturesDrawn(image),
              (Events{"P0 request a.jpg/a.jpg mask - mat - -> loading", "P1 request b.jpg/a.jpg mask - mat - -> ready",
                      "P1 draw 0,0 L1"}))
        << "loaded again";

    EXPECT_EQ(image.element->ReleaseResources(), S_OK);
    // Unlike invalidating, releasing destroys the objects. The control stays usable, and its next
    // draw makes new ones, whose numbers go on from P4.
    EXPECT_EQ(pictures.alive, 0);
    EXPECT_EQ(PicturesDrawn(image),
              (Events{"P4 request a.jpg/a.jpg mask - mat - -> loading", "P5 request b.jpg/a.jpg mask - mat - -> ready",
                      "P5 draw 0,0 L1"}))
        << "new objects";
    image.element->Detach();
    EXPECT_EQ(pictures.alive, 0) << "the objects go with the site";
}

TEST(ImageTest, TheImageTextIsRenderedTurnedAndShiftedByThePictureObject)
{
    PlacedControl text(L"imagetext",
                       L"<imagetext font='f' image-mask='m' angle='-90' shift='3,4' "
                       L"shiftxcoeff='0.505' shiftycoeff='-0.33'>Side</imagetext>");
    text.site->x = 7;
    text.site->y = 9;
    // 100 x 0.505 + 3 = 53.5 and 20 x -0.33 + 4 = -2.6 truncate toward zero.
    const Events drawn{"L0 clear", "P0 text 'Side' f mask m 100x20 angle -90 shift 53,-2", "P0 draw 7,9 L0"};
    EXPECT_EQ(text.Drawn(), drawn);
    // The object is made once and asked for its text in every frame; a second one would appear as
    // P1.
    EXPECT_EQ(text.Drawn(), drawn) << "one picture object";
    text.site->xcard = true;
    EXPECT_EQ(text.Drawn(), (Events{drawn[1], drawn[2]})) << "effects off: the layer is not cleared";
    EXPECT_EQ(text.element->ReleaseResources(), S_OK);
    EXPECT_EQ(text.site->drawing->pictures.alive, 0);
    // After the release the same text and geometry go to a new object, so nothing of the request
    // was lost with the old one.
    EXPECT_EQ(PictureLines(text.Drawn()).front(), "P1 text 'Side' f mask m 100x20 angle -90 shift 53,-2");
    text.element->Detach();
    EXPECT_EQ(text.site->drawing->pictures.alive, 0);
    // Drawing needs the site, so after detaching it fails with an error instead of drawing nothing
    // in silence.
    EXPECT_EQ(text.element->Draw(), E_FAIL) << "no site";
}
