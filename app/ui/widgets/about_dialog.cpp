#include "widgets/about_dialog.h"

#include "platform/settings.h"
#include "widgets/shortcuts_dialog.h"
#include "widgets/text_label.h"
#include "widgets/theme.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
// a line of the dialog: its text can be selected and copied
QLabel* line(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = textLabel(text, font, color, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Needed for text that goes into the licence page's HTML: a less-than sign in the version text
// would otherwise be read as the start of a tag.
QString htmlEscaped(const QString& s)
{
    return s.toHtmlEscaped();
}
} // namespace

// The circular clip is set before the image is drawn; set afterwards, it would leave the square
// corners in place. The image is scaled into a size x size square whatever its own proportions,
// and one that cannot be loaded draws nothing.
QPixmap AboutDialog::roundIcon(int size, qreal dpr)
{
    const QImage source(QStringLiteral(":/assets/icon/app_icon.png"));
    QPixmap out = Theme::blankPixmap(QSize(size, size), dpr);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, size, size));
    p.setClipPath(clip);
    p.drawImage(QRectF(0, 0, size, size), source);
    return out;
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    const Settings& s = Settings::get();
    Theme::prepareDialog(*this, QStringLiteral("aboutDialog"), QStringLiteral("About VELDO+"));
    setMinimumWidth(380);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setPixmap(roundIcon(50, devicePixelRatioF()));
    icon->setFixedSize(50, 50);

    auto* name = line(QStringLiteral("VELDO+"), Theme::font(22, QFont::Bold), Qt::white, this);
    name->setObjectName(QStringLiteral("aboutName"));
    auto* version = line(s.versionText, Theme::font(14), QColor(255, 255, 255, 200), this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    auto* head = new QVBoxLayout;
    head->setSpacing(4);
    head->addWidget(name);
    head->addWidget(version);

    auto* top = new QHBoxLayout;
    top->setSpacing(20);
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(head, 1);

    auto* copyright = line(s.copyright, Theme::font(12), QColor(255, 255, 255, 170), this);
    copyright->setObjectName(QStringLiteral("aboutCopyright"));
    auto* publisher = line(QStringLiteral("Publisher: Quellmark"), Theme::font(14, QFont::Bold), Qt::white, this);
    publisher->setObjectName(QStringLiteral("aboutPublisher"));
    auto* email = line(s.contactEmail, Theme::font(14), QColor(255, 255, 255, 220), this);
    email->setObjectName(QStringLiteral("aboutEmail"));
    auto* web = line(s.webPage, Theme::font(14), QColor(255, 255, 255, 220), this);
    web->setObjectName(QStringLiteral("aboutWebPage"));
    // a deployment without contact details shows no empty lines
    email->setVisible(!s.contactEmail.isEmpty());
    // A hidden label takes no room, and with the layout's own spacing at 0 it brings no gap
    // either; the fixed spacings added by hand stay.
    web->setVisible(!s.webPage.isEmpty());

    auto* buttons = new QDialogButtonBox(this);
    // A button with ActionRole makes the box emit neither accepted() nor rejected(), so this one
    // and the shortcuts button are connected by their own clicks and leave the dialog open. Close
    // has RejectRole and arrives through rejected().
    auto* licenses = buttons->addButton(QStringLiteral("View licenses"), QDialogButtonBox::ActionRole);
    licenses->setObjectName(QStringLiteral("licensesButton"));
    auto* shortcuts = buttons->addButton(QStringLiteral("Keyboard shortcuts"), QDialogButtonBox::ActionRole);
    shortcuts->setObjectName(QStringLiteral("shortcutsButton"));
    connect(shortcuts, &QPushButton::clicked, this, [this] { ShortcutsDialog::present(this); });
    auto* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeAboutButton"));
    connect(licenses, &QPushButton::clicked, this, &AboutDialog::showLicenses);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addWidget(copyright);
    layout->addSpacing(16);
    layout->addWidget(publisher);
    layout->addSpacing(4);
    layout->addWidget(email);
    layout->addSpacing(2);
    layout->addWidget(web);
    layout->addSpacing(20);
    layout->addWidget(buttons);
}

// The returned pointer is good until the dialog closes and deletes itself; a caller that keeps it
// longer needs a QPointer.
AboutDialog* AboutDialog::present(QWidget* parent)
{
    auto* dialog = new AboutDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

void AboutDialog::showLicenses()
{
    // opened without a nested event loop; it deletes itself when closed
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("licensesDialog"));
    dialog->setWindowTitle(QStringLiteral("Licenses"));
    dialog->resize(520, 420);
    auto* text = new QTextBrowser(dialog);
    struct Component {
        const char* name;
        const char* license;
    };
    // Kept by hand: a component added to the app needs its line here. The texts go into the HTML
    // unescaped and as Latin-1, so they must hold no angle brackets or ampersands and nothing
    // beyond Latin-1.
    const Component components[] = {
        {"Qt 6", "GNU LGPL version 3"},
        {"Qt WebEngine (Chromium)", "GNU LGPL version 3, with the licences of Chromium's third-party parts"},
        {"QCoro", "MIT License"},
        {"libmpv", "GNU LGPL version 2.1 or later"},
        {"gumbo HTML parser", "Apache License 2.0"},
        {"Material Design icons", "Apache License 2.0"},
        {"shaka-player", "Apache License 2.0"},
    };
    QString html =
        QStringLiteral("<h3>VELDO+</h3><p>%1</p><h4>Components</h4><ul>").arg(htmlEscaped(Settings::get().versionText));
    // Both values go into one arg() call, which fills the two places in a single pass, so a
    // percent sign and digit in a name would not be taken for a place to fill.
    for (const Component& c : components)
        html += QStringLiteral("<li><b>%1</b> &mdash; %2</li>").arg(QLatin1String(c.name), QLatin1String(c.license));
    html += QStringLiteral("</ul>");
    text->setHtml(html);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(text);
    layout->addWidget(buttons);
    dialog->open();
}
