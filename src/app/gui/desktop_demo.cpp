#include "app/gui/desktop_demo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <array>

#include "form1/form1_model.h"
#include "operator_page/operator_page.h"

namespace infobot::gui {
namespace {

constexpr int kTickMilliseconds = 10;
// Between the two windows when they sit side by side.
constexpr int kWindowGap = 8;
// A window manager's title bar, when it has not framed a window yet.
constexpr int kTitleBarGuess = 30;
// How long a window manager gets to frame the windows before they are placed.
constexpr int kFrameWaitMilliseconds = 500;

}  // namespace

DesktopDemo::DesktopDemo(const Options& options, std::ostream& log,
                         std::function<void()> end_program)
    : session_(options, log, std::move(end_program)) {
    if (!session_.ok()) return;
    Bot& bot = session_.bot();
    form_ = std::make_unique<Form1>(bot.state());
    client_window_ =
        std::make_unique<ClientWindow>(session_.client(), session_.room(), session_.local_room());

    // A window event while the bot waits inside a chat line runs once the line is done.
    form_->events.busy = [this] { return in_qt_events_; };
    form_->events.post = [this](std::function<void()> task) {
        session_.host().Post(std::move(task));
    };
    form_->on_save = [this] {
        const bool saved = session_.bot().Save();
        // The failure's reason is in the log already.
        if (saved) session_.log().Write(LogLevel::kInfo, std::string(form1::kSavedLog));
        form_->NoteSave(saved);
    };
    form_->on_edit = [this] { session_.bot().TryCommitChanges(); };
    form_->log = session_.log().Callback();
    form_->on_close = [this] { RequestClose(); };
    client_window_->on_close = [this] { RequestClose(); };
    bot.intake().after_line = [this] { Refresh(); };
    session_.client().on_line = [this](const std::string& sender, const std::string& text) {
        client_window_->AddLine(sender, text);
    };
    session_.client().on_changed = [this] { client_window_->RefreshRoom(); };

    tell = [this](const QString& text) {
        QMessageBox::critical(form_.get(), QStringLiteral("infobot"), text);
    };
    qt_timer_ = session_.desktop().SetTimer([this] { LetQtRun(); });
    tick_timer_.setInterval(kTickMilliseconds);
    QObject::connect(&tick_timer_, &QTimer::timeout, [this] { Tick(); });
}

DesktopDemo::~DesktopDemo() {
    tick_timer_.stop();
    if (!session_.ok()) return;
    session_.desktop().KillTimer(qt_timer_);
    session_.bot().intake().after_line = nullptr;
    session_.client().on_line = nullptr;
    session_.client().on_changed = nullptr;
}

void DesktopDemo::Start() {
    form_->show();
    client_window_->show();
    PlaceWindows();
    StartBotInRoom();
    tick_timer_.start();
}

void DesktopDemo::PlaceWindows() {
    QScreen* screen = form_->screen();
    if (screen == nullptr) return;
    // A window manager frames the windows a moment after they show: wait a little for it, so
    // a frame is measured rather than guessed (without one, a title bar of the usual height).
    QElapsedTimer waited;
    waited.start();
    do {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (form_->frameGeometry().size() != form_->size() &&
            client_window_->frameGeometry().size() != client_window_->size()) {
            break;
        }
        QThread::msleep(10);
    } while (waited.elapsed() < kFrameWaitMilliseconds);
    const auto frame_of = [](const QWidget& window) {
        QMargins frame(window.geometry().left() - window.frameGeometry().left(),
                       window.geometry().top() - window.frameGeometry().top(),
                       window.frameGeometry().right() - window.geometry().right(),
                       window.frameGeometry().bottom() - window.geometry().bottom());
        if (window.frameGeometry().size() == window.size()) frame.setTop(kTitleBarGuess);
        return frame;
    };
    const QMargins form_frame = frame_of(*form_);
    const QMargins client_frame = frame_of(*client_window_);
    const QSize form = form_->size().grownBy(form_frame);
    const QSize client = client_window_->size().grownBy(client_frame);
    // The room window's layout gives what it loses to the transcript: its boxes keep their
    // distance to the bottom.
    form1::ClientShape shape{
        client.width(),
        client.height(),
        client_window_->minimumSizeHint().height() + client_frame.top() + client_frame.bottom(),
        {}};
    const std::array<const QWidget*, 2> boxes = {client_window_->name_box,
                                                 client_window_->text_box};
    for (const QWidget* box : boxes) {
        const QPoint at = box->mapTo(client_window_.get(), QPoint(0, 0));
        shape.typing_boxes.push_back({{at.x() + client_frame.left(), at.y() + client_frame.top(),
                                       box->width(), box->height()},
                                      true});
    }
    const QRect area = screen->availableGeometry();
    const form1::Placement place =
        form1::PlaceWindows({area.x(), area.y(), area.width(), area.height()}, form.width(),
                            form.height(), shape, kWindowGap);
    form_->move(place.form.left, place.form.top);
    client_window_->move(place.client.left, place.client.top);
    if (place.client.height < client.height()) {
        client_window_->resize(client_window_->width(),
                               place.client.height - client_frame.top() - client_frame.bottom());
    }
}

void DesktopDemo::StartBotInRoom() {
    // The announcement needs the room window: on a network the client joins a moment later.
    if (started_ || !session_.InRoom()) return;
    started_ = true;
    if (!session_.bot().StartUp()) {
        // Nothing was loaded, so nothing may be saved: end without the shut-down sequence.
        exit_code_ = 1;
        finished_ = true;
        tick_timer_.stop();
        if (tell) {
            tell(QStringLiteral("The bot cannot start: %1")
                     .arg(QString::fromStdString(session_.bot().last_error())));
        }
        form_->hide();
        client_window_->hide();
        if (on_finished) on_finished();
        return;
    }
    session_.LogStarted();
    session_.BotStarted();
    if (auto* page = session_.operator_page()) page->after_change = [this] { Refresh(); };
    Refresh();
}

void DesktopDemo::Stop() {
    session_.bot().RequestStop();
    RequestClose();
}

void DesktopDemo::Settle() { session_.Settle(); }

void DesktopDemo::Tick() {
    if (in_tick_ || in_qt_events_ || finished_) return;
    in_tick_ = true;
    session_.desktop().Pump();
    in_tick_ = false;
    StartBotInRoom();
    session_.host().RunPosted();
    if (close_requested_) ShutDown();
}

void DesktopDemo::LetQtRun() {
    if (in_qt_events_) return;
    // A plain pump from the Qt timer need not nest; only a bot that waits does.
    if (in_tick_ && !session_.bot().intake().busy()) return;
    in_qt_events_ = true;
    QCoreApplication::processEvents();
    in_qt_events_ = false;
}

void DesktopDemo::RequestClose() {
    if (finished_) return;
    // Closed while the bot is inside a chat line: gone from the screen at once, shut down
    // once the line is done.
    if (in_qt_events_ || in_tick_) {
        form_->hide();
        close_requested_ = true;
        return;
    }
    ShutDown();
}

void DesktopDemo::ShutDown() {
    if (finished_) return;
    finished_ = true;
    tick_timer_.stop();
    const auto hide = [this] {
        form_->hide();
        // Let the window system take the window away before the save, which empties the
        // table for a moment and can take a while.
        in_qt_events_ = true;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        in_qt_events_ = false;
    };
    // Closed before the room was joined: nothing was loaded, so nothing may be saved.
    if (!started_) {
        hide();
    } else {
        session_.BotStopping();
        const bool saved = form1::Close(hide, [this] { return session_.bot().ShutDown(); });
        Settle();
        session_.SignOff();
        if (!saved) {
            // The changes are not lost: the journal keeps them for the next start.
            exit_code_ = 1;
            if (tell) {
                tell(QStringLiteral("The data files could not be saved: %1\nThe changes are kept "
                                    "in the journal and come back at the next start.")
                         .arg(QString::fromStdString(session_.bot().last_error())));
            }
        }
    }
    form_->hide();
    client_window_->hide();
    if (on_finished) on_finished();
}

void DesktopDemo::Refresh() {
    form_->Refresh();
    form_->Text1->setText(QString::fromStdString(session_.bot().aol().Text1));
}

}  // namespace infobot::gui
