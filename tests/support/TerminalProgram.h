#pragma once
// A program run on a pseudo-terminal of its own, which is its controlling terminal
// and its standard input, output and error, for tests of what a program asks a
// user there. The terminal neither echoes input nor rewrites output, so what the
// test reads is what the program wrote. Header-only; nothing here asserts. A child
// still running when the object goes is killed.
#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

class TerminalProgram {
public:
    TerminalProgram(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment = {})
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        const std::string terminal = ptsname(master_);
        const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
        if (slave < 0)
            return;
        termios settings{};
        tcgetattr(slave, &settings);
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(slave, TCSANOW, &settings);
        close(slave);

        SpawnVectors vectors(program, arguments, environment);

        // A new session's leader that opens a terminal makes it its controlling one.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, terminal.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
        if (posix_spawn(&pid_, program.c_str(), &actions, &attributes, vectors.Argv(), vectors.Envp()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    ~TerminalProgram()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            close(master_);
    }
    TerminalProgram(const TerminalProgram&) = delete;
    TerminalProgram& operator=(const TerminalProgram&) = delete;

    bool Started() const { return pid_ > 0; }

    // Everything the program wrote so far.
    const std::string& Output() const { return output_; }

    // Reads until the text appears after `from` in the output; false when the time
    // is up or the program closed its terminal first.
    bool WaitForOutput(const std::string& text, std::size_t from = 0,
                       std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (output_.find(text, from) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || ReadSome(static_cast<int>(left.count())) < 0)
                return false;
        }
        return true;
    }

    // Types a line (the line feed is added).
    bool Type(const std::string& line) const
    {
        const std::string text = line + "\n";
        return write(master_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // The exit code (128 + the signal when killed), or -1 when it did not end in time.
    int Wait(std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (ReadSome(10) < 0)
                usleep(1000);
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                while (ReadSome(0) > 0) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() >= end)
                return -1;
        }
    }

private:
    // The bytes read, 0 when none came in time, -1 when nothing more can come (the
    // terminal's other side is closed).
    int ReadSome(int timeoutMs)
    {
        pollfd look{master_, POLLIN, 0};
        const int ready = poll(&look, 1, timeoutMs);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            return 0;
        char buffer[4096];
        const ssize_t count = ready > 0 ? read(master_, buffer, sizeof(buffer)) : -1;
        if (count <= 0)
            return -1;
        output_.append(buffer, static_cast<std::size_t>(count));
        return static_cast<int>(count);
    }

    int master_ = -1;
    pid_t pid_ = -1;
    std::string output_;
};
