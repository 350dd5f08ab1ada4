#pragma once

// The Windows test client as a child process: lines go to its standard input, the lines its
// room window shows come back from its standard output.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop/desktop.h"

namespace wintest {

class ClientProcess {
public:
    // Starts winclient.exe (beside this program) with arguments and waits for its window.
    explicit ClientProcess(const std::string& arguments = "--name InfoBot");
    ~ClientProcess();
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    bool started() const { return frame_ != 0; }
    std::uint32_t process_id() const { return process_id_; }
    // Sends one line of the console protocol.
    void Send(const std::string& line);
    // The lines the room has shown so far ("sender: text").
    std::vector<std::string> Lines();
    // Pumps desktop until the room has shown line, up to seconds; false when it has not.
    bool WaitForLine(desktop::Desktop& desktop, const std::string& line, double seconds = 10);
    // Closes its input and waits for it to end; returns its exit code.
    int Finish();

private:
    void ReadOutput();

    void* process_ = nullptr;
    void* input_ = nullptr;
    void* output_ = nullptr;
    std::uint32_t process_id_ = 0;
    desktop::Hwnd frame_ = 0;
    std::thread reader_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Pumps desktop until done() holds, up to seconds.
bool PumpUntil(desktop::Desktop& desktop, const std::function<bool()>& done, double seconds = 10);

}  // namespace wintest
