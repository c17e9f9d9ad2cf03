/*
 * Wraps a TitlePlayerScreen in a black page and pushes that page onto the navigator found from the
 * calling widget.
 */
#include "screens/player_screen.h"

#include "playback/shared_gl_context.h"
#include "screens/title_player_screen.h"
#include "widgets/navigator.h"
#include "widgets/theme.h"

#include <QVBoxLayout>

PlayerScreen::PlayerScreen(PlayerArgs args, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("playerScreen"));
    QVBoxLayout* layout = Theme::blackStage(this);
    m_player = new TitlePlayerScreen(std::move(args), this);
    layout->addWidget(m_player);
}

PlayerScreen* PlayerScreen::open(QWidget* from, PlayerArgs args)
{
    Navigator* nav = Navigator::of(from);
    if (!nav)
        return nullptr;
    // the window gets the web view without being made again
    SharedGlContext::prepareWindow(from);
    // Made without a parent, and only once a navigator is known, so the early return above leaves
    // no page behind.
    auto* page = new PlayerScreen(std::move(args));
    nav->push(page);
    return page;
}
