// Poster card and hero card texts and layout: the rating with one decimal, the year
// rule, two title lines with an ellipsis, the grid's column rule, card widths in a
// grid and in a row, a tap in a grid that reports exactly that title (a drag reports
// nothing), and the card as a button: its name, the keyboard and the click.
#include "support/screen_fixture.h"
#include "widgets/accessibility.h"
#include "widgets/card_list_view.h"
#include "widgets/channel_grid_view.h"
#include "widgets/glow.h"
#include "widgets/theme.h"
#include "widgets/hero_card.h"
#include "widgets/movie_card.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <limits>

// Checks the movie cards from their static text and geometry helpers up to shown widgets that are
// clicked, dragged and driven by the keyboard, and then the glows and icons painted for them. A
// method ending in _data fills the table for its namesake, which runs once for each row. Tests
// that show a widget build their own ScreenFixture, so no state passes from one test to the next.
// The glow tests build on each other: glowBlur() proves Glow::blurAlpha() against plain sums, and
// glowCoverageMatchesTheWholeBlur() then uses that blur as its reference, so a failure in the
// first makes the second's result meaningless.
class TestMovieCard : public QObject {
    Q_OBJECT

private slots:
    void rating_data()
    {
        QTest::addColumn<double>("vote");
        QTest::addColumn<QString>("text");
        // A vote of zero is still written out as a number, not left blank.
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("whole") << 7.0 << "7.0";
        QTest::newRow("two decimals") << 8.456 << "8.5";
        QTest::newRow("rounds down") << 6.04 << "6.0";
        QTest::newRow("ten") << 10.0 << "10.0";
    }
    void rating()
    {
        QFETCH(double, vote);
        QFETCH(QString, text);
        QCOMPARE(MovieCard::ratingText(vote), text);
    }

    void heroCaption_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("isTV");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("kind");
        QTest::newRow("film") << "2024-05-01" << false << "2024"
                              << "Movie";
        QTest::newRow("series") << "2019-11-12" << true << "2019"
                                << "TV Series";
        // Without a date the year is an empty text, while the kind is still given.
        QTest::newRow("no date") << "" << true << ""
                                 << "TV Series";
        QTest::newRow("year only") << "1999" << false << "1999"
                                   << "Movie";
    }
    void heroCaption()
    {
        QFETCH(QString, date);
        QFETCH(bool, isTV);
        QFETCH(QString, year);
        QFETCH(QString, kind);
        QCOMPARE(HeroCard::yearText(date), year);
        QCOMPARE(HeroCard::kindText(isTV), kind);
    }

    void titleLines_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("ellipsis");
        QTest::newRow("short") << "Dune" << 1 << false;
        QTest::newRow("two lines") << "The Lord of the Rings" << 2 << false;
        QTest::newRow("too long") << "The Extraordinarily Long and Winding Title of a Film That Never Ends" << 2
                                  << true;
    }
    void titleLines()
    {
        QFETCH(QString, title);
        QFETCH(int, lines);
        QFETCH(bool, ellipsis);
        // The layout is a pure function of rectangle and title, so no card widget is needed to
        // check it.
        const MovieCard::Geometry g = MovieCard::layout(QRectF(0, 0, 140, 250), title);
        QCOMPARE(g.titleLines.size(), lines);
        // QCOMPARE leaves the method on failure, so last() is reached only once the line count has
        // matched, and each row expects at least one line.
        QCOMPARE(g.titleLines.last().endsWith(QChar(0x2026)), ellipsis);
        // the poster takes what the texts leave; 8 pixels of margin at each side
        QCOMPARE(g.poster.left(), 8.0);
        // 140 less the two margins of 8.
        QCOMPARE(g.poster.width(), 124.0);
        QCOMPARE(g.title.top(), g.poster.bottom() + 8);
        // The texts end at the card's bottom edge, within half a pixel, so the poster has neither
        // taken too much nor left a gap.
        QVERIFY(qAbs(g.rating.bottom() - 250) < 0.5);
    }

    // The column count is the width divided by 250, rounded up, so a cell stays below 250 pixels.
    // Each cell then gets an equal part of what remains after the two side margins and a gap of 10
    // between neighbours.
    void gridColumns_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("cellWidth");
        // the count from the whole width; the cells share it less the 10-pixel side margins
        QTest::newRow("narrow") << 200.0 << 1 << 180.0;
        QTest::newRow("exactly 250") << 250.0 << 1 << 230.0;
        // One pixel past the limit adds a column: 251 - 20 - 10 leaves 221, and half of it is
        // 110.5.
        QTest::newRow("251") << 251.0 << 2 << 110.5;
        QTest::newRow("900") << 900.0 << 4 << 212.5;
        QTest::newRow("1000") << 1000.0 << 4 << 237.5;
        QTest::newRow("1001") << 1001.0 << 5 << 188.2;
        // 1260 / 250 is 5.04, so 6 columns; 1260 - 20 - 5 * 10 leaves 1190, and a sixth of it is
        // 198.33.
        QTest::newRow("1260") << 1260.0 << 6 << 198.33333333333334;
    }
    void gridColumns()
    {
        QFETCH(qreal, width);
        QFETCH(int, columns);
        QFETCH(qreal, cellWidth);
        const auto [cols, cell] = CardListView::gridColumns(width);
        QCOMPARE(cols, columns);
        // QCOMPARE compares floating-point values with a small relative tolerance, so the rounded
        // literal in the table is good enough.
        QCOMPARE(cell, cellWidth);
    }

    void cardWidths()
    {
        ScreenFixture f;
        const QList<Movie> movies = f.madeUpMovies(30, QStringLiteral("Card"));
        auto* grid = new CardListView(CardListView::Mode::Grid);
        f.show(grid, QSize(920, 700));
        grid->setMovies(movies);
        // The columns follow from the viewport, which can be narrower than the 920 pixels of the
        // view when a scroll bar takes its share.
        const qreal w = grid->viewport()->width();
        const auto [cols, cell] = CardListView::gridColumns(w);
        QCOMPARE(grid->cellRect(0).width(), cell);
        // A grid cell keeps a width to height ratio of 0.6, whatever the column width.
        QCOMPARE(grid->cellRect(0).height(), cell / 0.6);
        QCOMPARE(grid->cellRect(0).left(), 10.0);
        QCOMPARE(grid->cellRect(1).left(), 10 + cell + 10);
        // The cell with index cols is the first of the second row, so the difference is one cell
        // height plus the gap of 10.
        QCOMPARE(grid->cellRect(cols).top() - grid->cellRect(0).top(), cell / 0.6 + 10);

        // The row is never shown: its size and its movies are enough for cellRect().
        CardListView row(CardListView::Mode::Row);
        row.resize(600, 250);
        row.setMovies(movies);
        QCOMPARE(row.cellRect(0).width(), 140.0);
        // In a row the cells lie edge to edge without a side margin: 3 * 140 = 420.
        QCOMPARE(row.cellRect(3).left(), 420.0);
        QCOMPARE(MovieCard(movies[0]).width(), 140);
        // The optional width replaces the default of 140.
        QCOMPARE(MovieCard(movies[0], 180.0).width(), 180);
    }

    // Lists longer than the scroll bar can count, in both painted grids (they share their
    // geometry): the view still scrolls, and at the end of its range it shows cells that
    // are really there and finds them under the pointer.
    void hugeLists_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("cells"); // for the poster views: spinner cells after 3 titles
        // The three titles come on top of this count, so a plain int sum would overflow.
        QTest::newRow("poster grid, a count at the integer limit")
            << "cardGrid" << QSize(920, 700) << std::numeric_limits<int>::max();
        // So narrow a view has one column, so each of the 2^28 cells is a row. The gaps of 10
        // pixels alone add up to more than an int can hold.
        QTest::newRow("poster grid, narrow") << "cardGrid" << QSize(60, 300) << (1 << 28);
        // 2^30 cells of 140 pixels make about 150 billion pixels, far beyond the range of a scroll
        // bar.
        QTest::newRow("poster row") << "cardRow" << QSize(600, 250) << (1 << 30);
        QTest::newRow("channel grid, narrow") << "channelGrid" << QSize(200, 500) << 16'000'000;
    }
    void hugeLists()
    {
        QFETCH(QString, view);
        QFETCH(QSize, size);
        QFETCH(int, cells);
        ScreenFixture f;
        PaintedGridView* grid = nullptr;
        if (view == QLatin1String("channelGrid")) {
            auto* channels = new ChannelGridView;
            IPTVChannel one;
            one.name = QStringLiteral("One");
            // One channel and a list of zeros as long as the wanted count: the grid gets millions
            // of cells without as many channel objects.
            channels->setContent({one}, QList<int>(cells, 0));
            grid = channels;
        } else {
            auto* cards = new CardListView(view == QLatin1String("cardGrid") ? CardListView::Mode::Grid
                                                                             : CardListView::Mode::Row);
            cards->setMovies(f.madeUpMovies(3, QStringLiteral("Huge")));
            // Spinner cells make the list huge without creating a Movie for each cell.
            cards->setSpinnerCells(cells);
            grid = cards;
        }
        f.show(grid, size);
        QScrollBar* bar = view == QLatin1String("cardRow") ? grid->horizontalScrollBar() : grid->verticalScrollBar();
        // Guards the test itself: with a short range the positions below would prove nothing about
        // large numbers.
        QVERIFY2(bar->maximum() > 1'000'000, qPrintable(QString::number(bar->maximum())));
        const qint64 total = grid->cellTotal();
        // At the integer limit the view may hold a few cells fewer than asked for; in the other
        // rows the full count must be there.
        QVERIFY(total >= qMin<qint64>(cells, std::numeric_limits<int>::max() - 3));
        // The middle and the end are where large offsets would overflow or lose precision; the
        // start would look right even then.
        for (const int position : {bar->maximum() / 2, bar->maximum()}) {
            bar->setValue(position);
            QCOMPARE(grid->scrollPosition(), position);
            // Both ends are inclusive, so last must stay below the total.
            const auto [first, last] = grid->visibleRange();
            QVERIFY(first >= 0);
            QVERIFY(first <= last);
            QVERIFY(last < total);
            // the first row may be one in the gap above the view; the next is in it
            const QRect area = grid->viewport()->rect();
            // Stays -1 if no cell of the reported range touches the viewport, which the check
            // after the loop turns into a failure.
            int shown = -1;
            for (int i = first; i <= last && shown < 0; ++i)
                if (grid->cellRect(i).intersects(area))
                    shown = i;
            // At most one full row may lie out of sight before the first visible cell, hence the
            // column count as the limit.
            QVERIFY2(shown >= 0 && shown - first <= grid->columnCount(),
                     qPrintable(QStringLiteral("%1..%2: %3").arg(first).arg(last).arg(shown)));
            // A cell may be cut off by the edge of the view. The centre of its visible part is a
            // point the pointer can really reach.
            const QPointF inside = grid->cellRect(shown).intersected(QRectF(area)).center();
            // cellRect() and cellAt() must be inverses of each other, even at these offsets.
            QCOMPARE(grid->cellAt(inside.toPoint()), shown);
        }
    }

    void tapReportsThatTitleAndDragNothing()
    {
        ScreenFixture f;
        const QList<Movie> movies = f.madeUpMovies(60, QStringLiteral("Tap"));
        auto* grid = new CardListView(CardListView::Mode::Grid);
        f.show(grid, QSize(900, 600));
        grid->setMovies(movies);
        QSignalSpy activated(grid, &CardListView::activated);
        // Scrolled away from the top, so a hit test that ignored the scroll offset would report a
        // different title.
        grid->verticalScrollBar()->setValue(900);
        const auto [first, last] = grid->visibleRange();
        const int target = first + 1;
        // Makes sure the target is in the visible range before its rectangle is used as a place to
        // click.
        QVERIFY(target <= last);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(target).center().toPoint());
        QCOMPARE(activated.count(), 1);
        // takeFirst() also empties the spy, so the count after the drag starts from zero.
        QCOMPARE(activated.takeFirst().at(0).value<Movie>(), movies[target]);
        // a drag scrolls and reports nothing
        const QPoint start = grid->cellRect(target).center().toPoint();
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, start);
        // The pointer moves 60 pixels up with the button down, far enough to count as a drag and
        // not as a tap.
        QTest::mouseMove(grid->viewport(), start - QPoint(0, 60));
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, start - QPoint(0, 60));
        // The content follows the pointer: 900 plus the 60 pixels moved up.
        QCOMPARE(grid->verticalScrollBar()->value(), 960);
        QCOMPARE(activated.count(), 0);
    }

    void cardIsAButton_data()
    {
        QTest::addColumn<int>("key"); // 0: a mouse click
        QTest::newRow("click") << 0;
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    void cardIsAButton()
    {
        QFETCH(int, key);
        ScreenFixture f;
        const QList<Movie> movies = f.madeUpMovies(2, QStringLiteral("Button"));
        auto* row = new QWidget;
        auto* first = new MovieCard(movies[0], std::nullopt, row);
        auto* second = new MovieCard(movies[1], std::nullopt, row);
        // The cards are 140 wide, so this leaves 10 pixels between them and a click on one cannot
        // hit the other.
        second->move(150, 0);
        f.show(row, QSize(400, 300));
        // Keyboard focus is given only in an active window, so the focus checks below depend on
        // this.
        QVERIFY(f.activateWindow());
        QCOMPARE(second->accessibleName(), Accessibility::titleText(movies[1]));
        // reachable by tab, which shows where the focus is; a click focuses without it
        QTest::mouseClick(first, Qt::LeftButton);
        QVERIFY(first->hasFocus());
        QVERIFY(!first->showsKeyboardFocus());
        // Tab follows the order in which the widgets were created, so the second card is next.
        QTest::keyClick(first, Qt::Key_Tab);
        QVERIFY(second->hasFocus());
        QVERIFY(second->showsKeyboardFocus());
        QVERIFY(!first->showsKeyboardFocus());
        // Watches only the second card and starts after the focus steps, so the earlier click on
        // the first card is not counted.
        QSignalSpy activated(second, &MovieCard::activated);
        if (key)
            QTest::keyClick(second, Qt::Key(key));
        else
            QTest::mouseClick(second, Qt::LeftButton);
        // Exactly one: a press and its release must not each report the card.
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.takeFirst().at(0).value<Movie>(), movies[1]);
    }

    // The cards' glows: the blur of the coverage is three box passes along the rows and
    // down the columns, edge samples repeated; compared with the plain sums, pixel by pixel.
    void glowBlur_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("radius");
        QTest::newRow("one pixel") << QSize(1, 1) << 2;
        QTest::newRow("one row") << QSize(9, 1) << 1;
        QTest::newRow("one column") << QSize(1, 9) << 3;
        QTest::newRow("odd sizes") << QSize(7, 5) << 2;
        // The window of 51 samples is wider than the image, so most of them are repeated edge
        // samples.
        QTest::newRow("radius beyond the image") << QSize(6, 4) << 25;
        QTest::newRow("card sized") << QSize(61, 83) << 8;
    }
    void glowBlur()
    {
        QFETCH(QSize, size);
        QFETCH(int, radius);
        // The fixed seed gives the same pixels in each run, so a failure can be repeated.
        QRandomGenerator random(7);
        QImage image(size, QImage::Format_Alpha8);
        std::vector<int> plain(size_t(size.width() * size.height()));
        // The image is written through scanLine() because its lines may be padded, while the plain
        // copy is packed at exactly one width per row.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                plain[size_t(y * size.width() + x)] = image.scanLine(y)[x] = uchar(random.bounded(256));
        const int w = size.width(), h = size.height(), div = 2 * radius + 1;
        // Clamping the coordinates is what repeats the edge samples: x = -3 reads column 0.
        auto at = [&](const std::vector<int>& v, int x, int y) {
            return v[size_t(std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1))];
        };
        for (int pass = 0; pass < 3; ++pass) {
            // Rows first, then columns, within each of the three passes. Each step drops
            // fractions, so another order could change single pixels.
            for (bool rows : {true, false}) {
                // Each step writes into a fresh buffer; written in place, later sums would read
                // samples that are already blurred.
                std::vector<int> next(plain.size());
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        int sum = 0;
                        for (int k = -radius; k <= radius; ++k)
                            sum += rows ? at(plain, x + k, y) : at(plain, x, y + k);
                        // Integer division drops the fraction, as in 5 / 3 = 1. The comparison
                        // below is exact, so the rounding is part of what is checked.
                        next[size_t(y * w + x)] = sum / div;
                    }
                }
                plain = next;
            }
        }
        Glow::blurAlpha(image, radius);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                QVERIFY2(image.constScanLine(y)[x] == plain[size_t(y * w + x)],
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }

    // A glow's picture is computed for a small box and stretched: it must equal the blur of
    // the whole rounded rectangle, for every shape and pixel ratio.
    void glowCoverageMatchesTheWholeBlur_data()
    {
        QTest::addColumn<QSizeF>("box");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("blur");
        QTest::addColumn<qreal>("spread");
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("hero card") << QSizeF(868, 330) << 16.0 << 15.0 << 0.0 << 1.0;
        QTest::newRow("poster card") << QSizeF(140, 210) << 12.0 << 8.0 << 1.0 << 1.0;
        QTest::newRow("wide and low") << QSizeF(600, 40) << 20.0 << 10.0 << 1.0 << 1.0;
        QTest::newRow("pill") << QSizeF(90, 24) << 12.0 << 4.0 << 0.0 << 1.0;
        // Leaves little or no straight edge between the corners that could be stretched.
        QTest::newRow("smaller than its corners and blur") << QSizeF(30, 30) << 8.0 << 8.0 << 1.0 << 1.0;
        QTest::newRow("fractional size") << QSizeF(123.5, 277.25) << 12.0 << 8.0 << 1.0 << 1.0;
        QTest::newRow("ratio 1.25") << QSizeF(868, 330) << 16.0 << 15.0 << 0.0 << 1.25;
        QTest::newRow("ratio 2, fractional") << QSizeF(140.5, 210) << 12.0 << 8.0 << 1.0 << 2.0;
        // With a blur of 0 the radius is 0 and the window is a single sample, so the shape must
        // come through unchanged.
        QTest::newRow("no blur") << QSizeF(300, 200) << 10.0 << 0.0 << 0.0 << 1.0;
    }
    void glowCoverageMatchesTheWholeBlur()
    {
        QFETCH(QSizeF, box);
        QFETCH(qreal, radius);
        QFETCH(qreal, blur);
        QFETCH(qreal, spread);
        QFETCH(qreal, dpr);
        const int margin = Glow::margin(blur, spread);
        // The margin is added on both sides before scaling, and the result is rounded to whole
        // pixels; coverage() must arrive at the same size.
        const QSize px = (QSizeF(box.width() + 2 * margin, box.height() + 2 * margin) * dpr).toSize();
        QImage whole(px, QImage::Format_Alpha8);
        // A new QImage has undefined contents, and the blur would spread them into the result.
        whole.fill(0);
        {
            // The inner block ends the painter before the blur works on the same pixels.
            QPainter p(&whole);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            // An Alpha8 image keeps only the alpha, so any opaque colour would do.
            p.setBrush(Qt::black);
            // The spread enlarges the corner radius along with the box: a radius of 12 and a
            // spread of 1 give 13, times the pixel ratio.
            const qreal corner = (radius + spread) * dpr;
            p.drawRoundedRect(QRectF((margin - spread) * dpr, (margin - spread) * dpr, (box.width() + 2 * spread) * dpr,
                                     (box.height() + 2 * spread) * dpr),
                              corner, corner);
        }
        // The box radius is half the blur in device pixels, rounded: 15 / 2 = 7.5 gives 8, and at
        // a ratio of 1.25 it is 9.375, which gives 9.
        Glow::blurAlpha(whole, int(std::lround(blur / 2.0 * dpr)));
        const QImage glow = Glow::coverage(box, radius, blur, spread, dpr);
        QCOMPARE(glow.size(), whole.size());
        // Keeps the largest difference and its place, so that a failure names the worst pixel
        // instead of the first one.
        int worst = 0;
        QPoint where;
        for (int y = 0; y < px.height(); ++y) {
            for (int x = 0; x < px.width(); ++x) {
                const int d = std::abs(int(glow.constScanLine(y)[x]) - int(whole.constScanLine(y)[x]));
                if (d > worst) {
                    worst = d;
                    where = QPoint(x, y);
                }
            }
        }
        // One step of 255 is allowed, for the rounding of antialiased edges at different
        // positions.
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("off by %1 at %2,%3").arg(worst).arg(where.x()).arg(where.y())));
        // Three passes reach three times the box radius. Even the 30 by 30 box holds: its radius
        // of 4 reaches 12 pixels, and the edge is 16 from the middle.
        QCOMPARE(glow.constScanLine(px.height() / 2)[px.width() / 2], uchar(255)); // the middle is fully covered
    }

    // Icons are drawn from their glyph at the size and pixel ratio asked for: a sharp
    // picture at 2x (not the 1x one scaled), greyed when disabled, transparent around.
    void glyphIcons()
    {
        const QIcon icon = Theme::icon(QStringLiteral("home"), Qt::white, 24);
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(24, 24)});
        // Counts the pixels that are more than half opaque, as a measure of the area the glyph
        // covers.
        auto covered = [](const QImage& img) {
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    n += qAlpha(img.pixel(x, y)) > 128;
            return n;
        };
        // Both pictures are brought to one fixed format, so the later image comparisons do not
        // depend on the format of the pixmap.
        const QImage one = icon.pixmap(QSize(24, 24), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        const QPixmap twoPm = icon.pixmap(QSize(24, 24), 2.0);
        const QImage two = twoPm.toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(one.size(), QSize(24, 24));
        QCOMPARE(two.size(), QSize(48, 48));
        QCOMPARE(twoPm.devicePixelRatio(), 2.0);
        QCOMPARE(qAlpha(one.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(two.pixel(0, 0)), 0);
        QVERIFY(covered(one) > 24 * 24 / 8); // the house covers a good part of its square
        // Twice the size in both directions means about four times the pixels; the limits allow 20
        // percent either way for the edges.
        const double ratio = double(covered(two)) / covered(one);
        QVERIFY2(ratio > 3.2 && ratio < 4.8, qPrintable(QString::number(ratio)));
        QCOMPARE(one.pixel(11, 4), QColor(Qt::white).rgba()); // the roof's top
        const QIcon accent = Theme::icon(QStringLiteral("home"), Theme::accent, 24);
        QVERIFY(accent.pixmap(QSize(24, 24), 1.0, QIcon::Disabled).toImage()
                != accent.pixmap(QSize(24, 24), 1.0).toImage());
        // Asked again after the 2x request, the icon must still give the same 1x picture.
        QCOMPARE(icon.pixmap(QSize(24, 24), 1.0).toImage().convertToFormat(QImage::Format_ARGB32), one);
        // painted into a rectangle, as buttons do
        QImage canvas(32, 32, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            QPainter p(&canvas);
            icon.paint(&p, QRect(4, 4, 24, 24));
        }
        // Painting at an offset must give the same pixels as the pixmap, with no shift or scaling.
        QCOMPARE(canvas.copy(4, 4, 24, 24).convertToFormat(QImage::Format_ARGB32), one);
    }

    // A glow is the colour, with its own alpha, under the box and fading out around it, the
    // same on every side, and nothing beyond its blur.
    void glowColourAndFade()
    {
        QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        const QColor colour(0, 255, 136, 102);
        {
            QPainter p(&canvas);
            Glow::paint(p, QRectF(50, 50, 100, 100), 12, colour, 10, 1);
        }
        // The middle is 50 pixels from each edge, so it has the full alpha. Premultiplied storage
        // costs precision: blue 136 at alpha 102 is stored as 54 and reads back as 135.
        const QColor inside = canvas.pixelColor(100, 100); // premultiplied and back: within one step
        QCOMPARE(inside.alpha(), colour.alpha());
        QVERIFY(std::abs(inside.red() - colour.red()) <= 1 && std::abs(inside.green() - colour.green()) <= 1
                && std::abs(inside.blue() - colour.blue()) <= 1);
        // This corner is 45 pixels outside the box on both axes, well past the spread of 1 and the
        // blur of 10.
        QCOMPARE(qAlpha(canvas.pixel(5, 5)), 0);
        // Mirrored samples: the box is centred on a canvas of 200, so column 45 corresponds to 199
        // - 45 = 154. Each sample lies just under 5 pixels outside its edge.
        const int left = qAlpha(canvas.pixel(45, 100)), right = qAlpha(canvas.pixel(154, 100));
        const int top = qAlpha(canvas.pixel(100, 45)), bottom = qAlpha(canvas.pixel(100, 154));
        // Strictly between nothing and the full alpha, so a hard edge would fail here.
        QVERIFY(left > 0 && left < colour.alpha());
        QVERIFY(std::abs(left - right) <= 1 && std::abs(left - top) <= 1 && std::abs(top - bottom) <= 1);
    }
};

// The tests create widgets and pixmaps, so they need a full application object, unlike a test
// without a GUI.
QTEST_MAIN(TestMovieCard)
#include "test_movie_card.moc"
