#pragma once

// The scripted console sessions of tests/sessions, played against the program however a
// platform starts it: lines typed on its standard input, the room's lines read from its
// standard output. A script line "> TEXT" types TEXT; "< TEXT" waits for the room to show
// TEXT after the line last waited for; "- TEXT" is a text no line of the room may hold;
// "= CODE" closes the input and expects the exit code; "#" starts a comment. When a file of
// the script's name ending in .transcript lies beside it, the room's lines must be exactly
// its lines, in its order, on every platform.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace infobot::test_support {

// The room's lines as the program writes them, filled by a reader thread and waited on by
// the test.
class SessionOutput {
public:
    // Takes bytes as read; each whole line (without its CR) becomes one of the lines.
    void Add(std::string_view bytes) {
        pending_.append(bytes);
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            std::string line = pending_.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            pending_.erase(0, end + 1);
            const std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
            changed_.notify_all();
        }
    }
    // The output has ended: no wait goes on past it.
    void End() {
        const std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    // Waits up to a minute for line at or after position from; its position + 1, or 0.
    std::size_t WaitFor(const std::string& line, std::size_t from) {
        std::unique_lock lock(mutex_);
        std::size_t found = 0;
        changed_.wait_for(lock, std::chrono::seconds(60), [&] {
            for (std::size_t i = from; i < lines_.size(); ++i) {
                if (lines_[i] == line) {
                    found = i + 1;
                    return true;
                }
            }
            return ended_;
        });
        return found;
    }
    std::vector<std::string> Lines() {
        const std::lock_guard lock(mutex_);
        return lines_;
    }
    // Waits up to a minute for the output to end; returns the lines.
    std::vector<std::string> AllLines() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return ended_; });
        return lines_;
    }

private:
    std::string pending_;  // the reader thread's alone
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool ended_ = false;
};

inline std::string ShowLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += "  " + line.substr(0, 160) + "\n";
    return out;
}

// Plays the script at path against console, which types with Send(line), ends with Exit()
// (the exit code) and shows the room through output().
template <typename Console>
void PlaySessionScript(const std::filesystem::path& script, Console& console) {
    std::ifstream in(script, std::ios::binary);
    ASSERT_TRUE(in) << "no " << script.string();
    SessionOutput& output = console.output();
    const std::string name = script.filename().string();
    std::size_t at = 0;
    std::vector<std::string> absent;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < 2 || line[0] == '#') continue;
        const std::string text = line.substr(2);
        switch (line[0]) {
            case '>':
                console.Send(text);
                break;
            case '<': {
                const std::size_t found = output.WaitFor(text, at);
                ASSERT_NE(found, 0u)
                    << name << ":" << number << ": the room never showed\n  " << text.substr(0, 160)
                    << "\nafter line " << at << "; it showed:\n"
                    << ShowLines(output.Lines());
                at = found;
                break;
            }
            case '-':
                absent.push_back(text);
                break;
            case '=':
                EXPECT_EQ(console.Exit(), std::stoi(text)) << ShowLines(output.Lines());
                break;
            default:
                FAIL() << name << ":" << number << ": what is " << line;
        }
    }
    for (const std::string& shown : output.Lines()) {
        for (const std::string& text : absent) {
            EXPECT_EQ(shown.find(text), std::string::npos) << shown;
        }
    }
    std::filesystem::path transcript_path = script;
    transcript_path.replace_extension(".transcript");
    std::ifstream transcript(transcript_path, std::ios::binary);
    if (!transcript) return;
    std::vector<std::string> expected;
    while (std::getline(transcript, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        expected.push_back(line);
    }
    const std::vector<std::string> shown = output.AllLines();
    EXPECT_EQ(shown, expected) << name << ": the room showed\n"
                               << ShowLines(shown) << "instead of "
                               << transcript_path.filename().string() << ":\n"
                               << ShowLines(expected);
}

}  // namespace infobot::test_support
