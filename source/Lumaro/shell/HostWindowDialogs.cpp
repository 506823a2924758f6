// The host window's dialogs: open files, open a URL, add a root folder and clear the
// media library with its progress dialog.
#include "Lumaro/library/AppObject.h"
#include "Lumaro/shell/DialogArguments.h"
#include "Lumaro/shell/HostApp.h"
#include "Lumaro/shell/HostWindow.h"
#include "Lumaro/shell/RootFolders.h"
#include "common/Folders.h"
#include "common/TraceLog.h"
#include "idl/FullScreenFrameInterface.h"
#include "idl/Lumaro.h"
#include "platform/screen/Cursor.h"
#include "platform/shell/MessageBox.h"
#include "platform/shell/ResourceLibrary.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"

namespace {

constexpr int kUrlDialog = 0x81;
constexpr int kProgressDialog = 0x8C;
// The URL buffer holds 1024 characters with its terminator.
constexpr size_t kMaxUrlLength = 1023;

// The resource library's dialog of the id; null without the library or the dialog.
const DialogTemplate* ResourceDialog(int id)
{
    const ResourceLibrary* resources = HostApp::Resources();
    return resources != nullptr ? resources->FindDialog(id) : nullptr;
}

// The open-file dialog's text for the player: the single path, or the folder followed
// by the names, each ended by a null character.
std::wstring PlayListText(const std::vector<std::wstring>& paths)
{
    if (paths.size() == 1)
        return paths.front();
    const std::wstring& first = paths.front();
    std::wstring text = first.substr(0, first.find_last_of(L'/')) + L'\0';
    for (const std::wstring& path : paths)
        text += path.substr(path.find_last_of(L'/') + 1) + L'\0';
    return text;
}

}

std::optional<std::string> HostWindow::RunDialog(const std::vector<std::string>& arguments)
{
    if (dialogOpen_)
        return std::nullopt;
    dialogOpen_ = true;
    ShowCursor(TRUE);
    DialogAnswer answer = DialogProgram::RunModal(arguments, dialogLaunch_);
    ShowCursor(FALSE);
    dialogOpen_ = false;
    if (answer.quitRequested) {
        PostQuitMessage(answer.quitCode);
        return std::nullopt;
    }
    if (answer.output.empty())
        return std::nullopt;
    return std::move(answer.output);
}

void HostWindow::OnOpenFile()
{
    const std::optional<std::string> output = RunDialog(DialogArguments::OpenFiles(L""));
    if (!output)
        return;
    const std::vector<std::wstring> paths = DialogArguments::ChosenPaths(*output);
    if (paths.empty() || player_ == nullptr || IsFrameBusy())
        return;
    Player::PlayPath(player_, PlayListText(paths), 0);
}

void HostWindow::OnOpenUrl()
{
    const DialogTemplate* dialog = ResourceDialog(kUrlDialog);
    if (dialog == nullptr)
        return;
    const std::optional<std::string> output = RunDialog(DialogArguments::TextEntry(dialog->message));
    if (!output)
        return;
    std::wstring url = Utf8ToWide(output->substr(0, output->find('\n')));
    if (url.size() > kMaxUrlLength)
        url.resize(kMaxUrlLength);
    if (url.empty() || player_ == nullptr || IsFrameBusy())
        return;
    Player::PlayPath(player_, url, 1);
}

void HostWindow::OnRootFolderEditor()
{
    const std::optional<std::string> output =
        RunDialog(DialogArguments::ChooseFolder(HostApp::ResourceString(10021), L""));
    if (!output)
        return;
    const std::vector<std::wstring> paths = DialogArguments::ChosenPaths(*output);
    if (paths.empty())
        return;
    if (const HRESULT hr = RootFolders::Add(GetCommonDataFolder() + L"fileRoots.xml", paths.front()); FAILED(hr))
        GetTraceLog().Error(hr, L"The root folder could not be added");
}

void HostWindow::OnClearLibrary()
{
    if (HostApp::MessageBoxById(nullptr, 10022, MB_YESNO) != IDYES || frame_ == nullptr)
        return;
    ComPtr<ILumaro> app;
    if (FAILED(frame_->GetAppObject(app.GetAddressOf())) || !app)
        return;
    // Without the resource library the library is cleared without a progress dialog.
    if (const DialogTemplate* dialog = ResourceDialog(kProgressDialog))
        progressDialog_.Open(DialogArguments::Progress(dialog->message), dialogLaunch_);
    app->ClearMediaLibrary();
    progressDialog_.Close();
}
