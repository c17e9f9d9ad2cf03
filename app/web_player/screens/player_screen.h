#pragma once

#include "screens/player_args.h"

#include <QWidget>

class TitlePlayerScreen;

// The page the play flow opens to watch a title in an embedded web page. It shows
// TitlePlayerScreen with the same arguments and adds nothing visible.
//
//   PlayerScreen::open(detailsScreen, std::move(args)); // pushed onto the navigator
class PlayerScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlayerScreen(PlayerArgs args, QWidget* parent = nullptr);

    TitlePlayerScreen* player() const { return m_player; }

    // Pushes a player page onto the navigator that holds `from`; nullptr (and nothing
    // opened) when `from` lies in no navigator.
    static PlayerScreen* open(QWidget* from, PlayerArgs args);

private:
    TitlePlayerScreen* m_player;
};
