#pragma once

// The desktop demo: Form1 beside the simulated client's window, both driven from the Qt
// event loop on one thread.
//
// A Qt timer pumps the SimDesktop (the chat scan, the room). While the bot waits inside
// ChatSend or Pause it pumps the SimDesktop itself; a SimDesktop timer then lets Qt handle
// its events, so both windows stay alive. Neither pump re-enters itself, so nesting stops
// at one level each way.

#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>

#include "app/gui/client_window.h"
#include "app/gui/form1.h"
#include "app/session.h"

namespace infobot::gui {

class DesktopDemo {
public:
    // end_program: what ".exit" from the bot's own account does.
    DesktopDemo(const Options& options, std::ostream& log, std::function<void()> end_program);
    ~DesktopDemo();
    DesktopDemo(const DesktopDemo&) = delete;
    DesktopDemo& operator=(const DesktopDemo&) = delete;

    // False when the room service could not be made.
    bool ok() const { return session_.ok(); }

    // Shows both windows and starts driving the bot; the start-up sequence runs once the
    // client is in its room.
    void Start();
    // Pumps until every line the room has shown is handled.
    void Settle();
    // Whether the start-up sequence has run (once the client is in its room).
    bool started() const { return started_; }
    // Whether the shut-down sequence has run.
    bool finished() const { return finished_; }
    // Runs the shut-down sequence as for a stop signal: the line in hand is finished without
    // pauses, the lines not yet handled are left.
    void Stop();
    // 0, or 1 when the data files refused the start-up or a save failed at shut-down.
    int exit_code() const { return exit_code_; }

    // Called once the shut-down sequence has run after Form1 was closed (or the start-up was
    // refused).
    std::function<void()> on_finished;
    // Tells the person at the window of a failure (a message box; tests replace it).
    std::function<void(const QString& text)> tell;

    Session& session() { return session_; }
    Form1& form() { return *form_; }
    ClientWindow& client_window() { return *client_window_; }

private:
    void Tick();
    // Puts both windows on the screen so Form1 leaves the client's input boxes free.
    void PlaceWindows();
    void StartBotInRoom();
    void LetQtRun();
    void RequestClose();
    void ShutDown();
    void Refresh();

    Session session_;
    std::unique_ptr<Form1> form_;
    std::unique_ptr<ClientWindow> client_window_;
    QTimer tick_timer_;
    desktop::TimerId qt_timer_ = 0;
    bool in_tick_ = false;       // the Qt timer is pumping the SimDesktop
    bool in_qt_events_ = false;  // the SimDesktop is letting Qt handle events
    bool close_requested_ = false;
    bool started_ = false;
    bool finished_ = false;
    int exit_code_ = 0;
};

}  // namespace infobot::gui
