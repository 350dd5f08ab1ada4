#pragma once

// The window of the simulated chat client: the room's transcript and people, and a box to
// enter, leave and speak as any screen name, so a person can try every command.

#include <QWidget>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QTextBrowser;
class QPushButton;

namespace client {
class LocalRoom;
class RoomService;
class SimClient;
}  // namespace client

namespace infobot::gui {

class ClientWindow final : public QWidget {
public:
    // local: the room whose people can be played, or nullptr when the client is on a real
    // network (then Say types as the bot's own account).
    ClientWindow(client::SimClient& client, client::RoomService& room, client::LocalRoom* local,
                 QWidget* parent = nullptr);

    // Shows one more line of the room, its tags drawn (links, bold, colours).
    void AddLine(const std::string& sender, const std::string& text);
    // Shows the room's title and people as they are now.
    void RefreshRoom();

    // Closing was asked for; unset: the window just closes. The program ends with it, as
    // it does with Form1, so that Form1 is never left without a room.
    std::function<void()> on_close;

    QTextBrowser* transcript = nullptr;  // the room's lines, drawn as the client drew them
    QListWidget* people = nullptr;
    QLabel* people_count = nullptr;
    QLineEdit* name_box = nullptr;
    QLineEdit* text_box = nullptr;
    QPushButton* enter_button = nullptr;
    QPushButton* leave_button = nullptr;
    QPushButton* say_button = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Say();

    client::SimClient& client_;
    client::RoomService& room_;
    client::LocalRoom* local_;
};

}  // namespace infobot::gui
