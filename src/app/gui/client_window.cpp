/*
 * Draws the chat room and lets a person act in it. The constructor builds the widgets and fills
 * them from the client's present state; after that the owner must call AddLine for each new line
 * and RefreshRoom when the room changes, since the window does not watch the client itself. Input
 * goes the other way, through Say and the buttons to the local room or, without one, to the room
 * service. What is said is not drawn here directly: it appears when the owner passes the line back
 * to AddLine.
 */
#include "app/gui/client_window.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QUrl>

#include "app/gui/room_html.h"
#include "client/local_room.h"
#include "client/sim_client.h"
#include "desktop/client_layout.h"

namespace infobot::gui {
namespace {

// Passes the size along, so a zero byte inside the text does not cut it short; bytes that are not
// valid UTF-8 become replacement characters.
QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ClientWindow::ClientWindow(client::SimClient& client, client::RoomService& room,
                           client::LocalRoom* local, QWidget* parent)
    : QWidget(parent, Qt::Window), client_(client), room_(room), local_(local) {
    setObjectName("ClientWindow");
    resize(560, 380);

    transcript = new QTextBrowser(this);
    transcript->setReadOnly(true);
    // Past this many blocks Qt drops the oldest from the top, so a long run does not let the
    // document grow without end.
    transcript->document()->setMaximumBlockCount(static_cast<int>(client::SimClient::kScrollback));
    // Links open in the system's browser; the view itself never loads anything.
    transcript->setOpenLinks(false);
    // The client's chat was black on white, which its near-white wrapping tags count on.
    QPalette paper = transcript->palette();
    paper.setColor(QPalette::Base, Qt::white);
    paper.setColor(QPalette::Text, Qt::black);
    transcript->setPalette(paper);
    people = new QListWidget(this);
    people->setMaximumWidth(150);
    people_count = new QLabel(this);
    name_box = new QLineEdit("Guest", this);
    name_box->setPlaceholderText("Screen name");
    text_box = new QLineEdit(this);
    text_box->setPlaceholderText("Say something, e.g. .help");
    enter_button = new QPushButton("Enter room", this);
    leave_button = new QPushButton("Leave room", this);
    say_button = new QPushButton("Say", this);

    auto* room_side = new QVBoxLayout;
    room_side->addWidget(people_count);
    room_side->addWidget(people);
    auto* top = new QHBoxLayout;
    top->addWidget(transcript, 1);
    top->addLayout(room_side);
    auto* person = new QHBoxLayout;
    person->addWidget(new QLabel("Screen name:", this));
    person->addWidget(name_box, 1);
    person->addWidget(enter_button);
    person->addWidget(leave_button);
    auto* speech = new QHBoxLayout;
    speech->addWidget(text_box, 1);
    speech->addWidget(say_button);
    // Given the window as parent, this layout becomes the window's own; addLayout then hands it
    // the inner ones, so Qt deletes them all with the window.
    auto* all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addLayout(person);
    all->addLayout(speech);

    if (local_ == nullptr) {
        // On a real network only the bot's own account can speak from here.
        name_box->setText(ToQString(client_.screen_name()));
        name_box->setEnabled(false);
        enter_button->setEnabled(false);
        leave_button->setEnabled(false);
    }
    // The buttons only ask the room for a change. The list of people is left alone until
    // RefreshRoom reads it anew.
    connect(enter_button, &QPushButton::clicked, this, [this] {
        if (local_ != nullptr) local_->Enter(name_box->text().trimmed().toStdString());
    });
    connect(leave_button, &QPushButton::clicked, this, [this] {
        if (local_ != nullptr) local_->Leave(name_box->text().trimmed().toStdString());
    });
    // anchorClicked is still sent with setOpenLinks off, which makes this the one way a clicked
    // link opens.
    connect(transcript, &QTextBrowser::anchorClicked, this,
            [](const QUrl& url) { QDesktopServices::openUrl(url); });
    connect(say_button, &QPushButton::clicked, this, [this] { Say(); });
    connect(text_box, &QLineEdit::returnPressed, this, [this] { Say(); });
    // Picks a person to play: with a local room, the next Say speaks under the name put in the box
    // here.
    connect(people, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { name_box->setText(item->text()); });

    // Catches up on lines that came before this window existed; without this the view would start
    // empty in a room already in use.
    for (const auto& line : client_.transcript()) AddLine(line.sender, line.text);
    RefreshRoom();
}

void ClientWindow::AddLine(const std::string& sender, const std::string& text) {
    QScrollBar* scroll = transcript->verticalScrollBar();
    // Must be read before the insertion, which raises the maximum. A reader who has scrolled up is
    // then left in place, while one at the end follows the new line. A transcript too short to
    // scroll has 0 for both and counts as at the end.
    const bool at_end = scroll->value() == scroll->maximum();
    // A cursor of its own on the document, so adding a line does not disturb text the reader has
    // selected.
    QTextCursor cursor(transcript->document());
    cursor.movePosition(QTextCursor::End);
    // Each line starts plain, whatever the last one left open.
    if (!transcript->document()->isEmpty()) cursor.insertBlock(QTextBlockFormat(), {});
    // The sender is plain text and must be escaped, or a name such as "A<b" would be read as the
    // start of a tag; the text goes through RoomHtml instead because its tags are meant to show.
    // pre-wrap keeps runs of spaces, which HTML would otherwise fold into one.
    cursor.insertHtml("<span style=\"white-space:pre-wrap;font-weight:bold\">" +
                      ToQString(sender).toHtmlEscaped() + ":</span>" +
                      "<span style=\"white-space:pre-wrap\"> </span>" + ToQString(RoomHtml(text)));
    if (at_end) scroll->setValue(scroll->maximum());
}

void ClientWindow::RefreshRoom() {
    setWindowTitle(ToQString(client_.room_title()) + " - " + ToQString(client_.screen_name()));
    // The list is rebuilt from nothing each time, so a selection in it does not outlast a refresh.
    people->clear();
    for (const std::string& name : client_.people()) people->addItem(ToQString(name));
    people_count->setText(
        QString::fromStdString(desktop::layout::PeopleHere(client_.people().size())));
}

void ClientWindow::closeEvent(QCloseEvent* event) {
    if (!on_close) {
        event->accept();
        return;
    }
    // The owner runs the shut-down sequence and ends the program.
    event->ignore();
    // The window stays open until the owner hides it, so a second close can arrive meanwhile and
    // calls on_close again; the owner's handler has to bear that.
    on_close();
}

// Sends the text as typed, without trimming; only the name is trimmed. With a local room a blank
// name stops it before the box is cleared, so the text is still there once a name is filled in.
// Without one the name box is not read, and the line goes out through the room service.
void ClientWindow::Say() {
    const std::string text = text_box->text().toStdString();
    if (text.empty()) return;
    if (local_ != nullptr) {
        const std::string name = name_box->text().trimmed().toStdString();
        if (name.empty()) return;
        local_->SayAs(name, text);
    } else {
        room_.Say(text);
    }
    text_box->clear();
}

}  // namespace infobot::gui
