/*
 * Plays an optical drive with files in a folder and a small locked state. Insert prepares the
 * files first, then records the disc in the state and calls the change callback; Eject clears the
 * state, then removes the files and calls it too. The mount table always has one line for a folder
 * disc or none. The state is shared with the callable that Sources hands out, so both see the same
 * disc.
 */
#include "platform/devices/SimulatedOpticalDrive.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The CD-ROM drives' block device major number.
constexpr int kCdRomMajor = 11;

// An empty folder stays empty, so paths built from it are relative; adding a slash would make them
// start at the root.
std::string FolderWithSlash(const std::string& folder)
{
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

bool IsFolder(const std::string& path)
{
    // stat follows symbolic links, so a link to a folder is a folder disc too.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsCueSheet(const std::string& path)
{
    const std::string extension = fs::path(path).extension().string();
    return (extension == ".cue" || extension == ".CUE") && fs::is_regular_file(path);
}

// mountinfo writes blanks, tabs, newlines and backslashes in paths as "\ooo".
std::string EscapeMountPath(const std::string& path)
{
    std::string escaped;
    for (const char c : path) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            // Five bytes hold a backslash, three octal digits and the terminator: a blank (32)
            // becomes "\040".
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
            escaped += octal;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// The sheet with every FILE named by its full path (relative names are the sheet's
// folder's); the first file goes to *firstFile, whether it has an audio track to *audio.
bool ReadCueWithFullPaths(const std::string& cuePath, std::string& text, std::string* firstFile, bool* audio)
{
    std::ifstream in(cuePath);
    if (!in)
        return false;
    const fs::path folder = fs::absolute(fs::path(cuePath)).parent_path();
    std::string line;
    *audio = false;
    while (std::getline(in, line)) {
        // Reading the keyword as a word skips leading blanks, so the indented TRACK lines of a
        // sheet are recognised.
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "FILE") {
            const std::size_t open = line.find('"');
            const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
            // A FILE line without a name in two quotes fails the whole sheet, and Insert then
            // refuses the disc before it touches the drive's files.
            if (close == std::string::npos)
                return false;
            const std::string name = line.substr(open + 1, close - open - 1);
            const fs::path file = fs::path(name).is_absolute() ? fs::path(name) : folder / name;
            // What follows the closing quote is kept: in a sheet in /d, FILE "a.bin" BINARY
            // becomes FILE "/d/a.bin" BINARY.
            line = "FILE \"" + file.string() + "\"" + line.substr(close + 1);
            if (firstFile->empty())
                *firstFile = file.string();
        } else if (keyword == "TRACK" && line.find("AUDIO") != std::string::npos) {
            *audio = true;
        }
        text += line + "\n";
    }
    return true;
}

} // namespace

// folder_ is declared before deviceNode_, so it already ends in a slash when the node's name is
// built from it. Number 0 gives sr0.cue and the sysfs entry 11:0. The empty table is written at
// once, so that readers find a mount table before the first insert.
SimulatedOpticalDrive::SimulatedOpticalDrive(const std::string& folder, int number)
        : folder_(FolderWithSlash(folder)),
          number_(number),
          deviceNode_(folder_ + "sr" + std::to_string(number) + ".cue")
{
    std::error_code error;
    fs::create_directories(folder_ + "sys/dev/block/" + std::to_string(kCdRomMajor) + ":" + std::to_string(number),
                           error);
    fs::create_directories(folder_ + "by-label", error);
    WriteMountTable({});
}

DriveSources SimulatedOpticalDrive::Sources() const
{
    DriveSources sources;
    sources.mountTable = folder_ + "mountinfo";
    sources.sysfsFolder = folder_ + "sys/";
    sources.labelFolder = folder_ + "by-label/";
    // The callable holds the shared state and a copy of the node's name, not this object, so it
    // may still be called after the drive is destroyed.
    sources.audioDiscs = [state = state_, node = deviceNode_] {
        std::lock_guard hold(state->lock);
        return state->audioDisc ? std::vector<std::string>{node} : std::vector<std::string>{};
    };
    return sources;
}

Drive SimulatedOpticalDrive::AsDrive() const
{
    Drive drive;
    drive.kind = DriveKind::CdRom;
    drive.deviceNode = deviceNode_;
    std::lock_guard hold(state_->lock);
    drive.mountPoint = state_->mountPoint;
    if (!drive.mountPoint.empty())
        drive.fileSystem = "iso9660";
    return drive;
}

std::string SimulatedOpticalDrive::DrivePath() const
{
    std::lock_guard hold(state_->lock);
    return state_->mountPoint.empty() ? deviceNode_ : state_->mountPoint;
}

bool SimulatedOpticalDrive::Insert(const std::string& disc)
{
    {
        std::lock_guard hold(state_->lock);
        if (state_->audioDisc || !state_->mountPoint.empty())
            return false;
    }
    std::error_code error;
    if (IsFolder(disc)) {
        std::string mountPoint = fs::absolute(fs::path(disc), error).lexically_normal().string();
        // Normalising keeps a trailing slash, so "/d/disc/" is cut to "/d/disc"; the size test
        // keeps the root "/" from becoming empty.
        while (mountPoint.size() > 1 && mountPoint.back() == '/')
            mountPoint.pop_back();
        // The table is written before the state is set, so a failed write leaves the state saying
        // that no disc is in.
        if (error || !WriteMountTable(mountPoint))
            return false;
        std::lock_guard hold(state_->lock);
        state_->mountPoint = mountPoint;
    } else if (IsCueSheet(disc)) {
        std::string sheet;
        std::string firstFile;
        bool audio = false;
        if (!ReadCueWithFullPaths(disc, sheet, &firstFile, &audio) || firstFile.empty())
            return false;
        // CD access also opens the bin file beside the sheet, by the sheet's name.
        fs::remove(BinBesideNode(), error);
        // A link cannot be created over an existing name, hence the remove just before. Its error
        // value is overwritten here, so a missing old link does not count as a failure.
        fs::create_symlink(firstFile, BinBesideNode(), error);
        if (error)
            return false;
        const std::string written = deviceNode_ + ".new";
        {
            std::ofstream out(written, std::ios::trunc);
            out << sheet;
            if (!out.flush())
                return false;
        }
        // The sheet appears at the node in one step, so a reader opening the node never finds half
        // of it.
        fs::rename(written, deviceNode_, error);
        if (error)
            return false;
        std::lock_guard hold(state_->lock);
        // A sheet of data tracks only is a disc in the drive that nothing reports.
        state_->audioDisc = audio;
    } else {
        return false;
    }
    // The lock is released by now, so the callback may call DrivePath or AsDrive, which take it
    // themselves.
    Changed();
    return true;
}

bool SimulatedOpticalDrive::Eject()
{
    bool hadDisc = false;
    {
        std::lock_guard hold(state_->lock);
        // The node's file is asked for as well, because a sheet with only data tracks sets neither
        // audioDisc nor mountPoint and would otherwise seem to be an empty drive.
        hadDisc = state_->audioDisc || !state_->mountPoint.empty() || fs::exists(deviceNode_);
        state_->audioDisc = false;
        state_->mountPoint.clear();
    }
    if (!hadDisc)
        return false;
    std::error_code error;
    fs::remove(deviceNode_, error);
    fs::remove(BinBesideNode(), error);
    WriteMountTable({});
    Changed();
    return true;
}

std::string SimulatedOpticalDrive::BinBesideNode() const
{
    // Cuts the four characters of ".cue", which the constructor put there: sr0.cue gives sr0.bin.
    return deviceNode_.substr(0, deviceNode_.size() - 4) + ".bin";
}

void SimulatedOpticalDrive::OnChange(std::function<void()> changed)
{
    changed_ = std::move(changed);
}

void SimulatedOpticalDrive::Changed()
{
    if (changed_)
        changed_();
}

// Writes the new table beside the old one and renames it over, so a reader sees either the table
// before or the one after. An empty mount point leaves an empty table, which is how Eject and the
// constructor show a drive with nothing mounted.
bool SimulatedOpticalDrive::WriteMountTable(const std::string& mountPoint)
{
    const std::string table = folder_ + "mountinfo";
    const std::string written = table + ".new";
    {
        std::ofstream out(written, std::ios::trunc);
        // The line follows the order of mountinfo: mount id, parent id, device number, root, mount
        // point, options, a dash, file system, source and its options. Drive 1 with a disc at
        // "/d/my disc" starts "101 1 11:1 / /d/my\040disc ro"; the ids differ by drive number.
        if (!mountPoint.empty())
            out << 100 + number_ << " 1 " << kCdRomMajor << ":" << number_ << " / " << EscapeMountPath(mountPoint)
                << " ro - iso9660 " << EscapeMountPath(deviceNode_) << " ro\n";
        if (!out.flush())
            return false;
    }
    std::error_code error;
    fs::rename(written, table, error);
    return !error;
}
