#pragma once
// An optical drive for tests, seen through the same sources as a real one: a folder of
// its own holds the drive's device node, a mount table and the sysfs entry of the node's
// device number. A disc is a cue/bin image (audio or mixed mode) or a folder standing
// for a mounted data disc (VIDEO_TS, a video CD's folders, pictures).
//
// An image in the drive is a cue sheet at the device node ("<folder>/sr0.cue") whose
// files are named by their full paths, with a link to its first file beside it
// ("sr0.bin", which CD access opens by the sheet's name), so CD access opens the node
// as the disc; the node then counts as holding an audio disc when the sheet has an
// AUDIO track. A folder
// in the drive is mounted: the mount table lists it at its own path with the node as the
// source, so the drive list shows a CD-ROM drive mounted there. Nothing is in the drive
// when the node does not exist and the table is empty.
//
// The drive list and the mount watch read Sources(); after each insert and eject the
// drive calls its change callback (a watch's Notify), as the kernel would raise the
// mount table's notice or a real drive's media would be seen at the next look.
#include "platform/fs/Drives.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class SimulatedOpticalDrive {
public:
    // The drive's files go in folder (which must exist); number tells drives apart.
    explicit SimulatedOpticalDrive(const std::string& folder, int number = 0);
    SimulatedOpticalDrive(const SimulatedOpticalDrive&) = delete;
    SimulatedOpticalDrive& operator=(const SimulatedOpticalDrive&) = delete;

    const std::string& DeviceNode() const { return deviceNode_; }
    // The mount table, sysfs folder and audio-disc list that show this drive.
    DriveSources Sources() const;
    // The drive as the drive list shows it: mounted where its data disc is, else idle
    // (no mount point) with its device node.
    Drive AsDrive() const;
    // The path the drive's notices name: the mount point of a data disc, else the node.
    std::string DrivePath() const;

    // Puts a disc in; false when a disc is already in or the path is neither a cue sheet
    // nor a folder (nothing changes then).
    bool Insert(const std::string& disc);
    // Takes the disc out; false when the drive was empty.
    bool Eject();
    // Called (on the caller's thread) after every insert and eject.
    void OnChange(std::function<void()> changed);

private:
    struct State {
        std::mutex lock;
        bool audioDisc = false;
        std::string mountPoint;
    };

    void Changed();
    std::string BinBesideNode() const;
    bool WriteMountTable(const std::string& mountPoint);

    std::string folder_;
    int number_;
    std::string deviceNode_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::function<void()> changed_;
};
