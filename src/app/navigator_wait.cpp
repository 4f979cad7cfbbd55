#include "app/navigator_wait.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "app/app_state.h"
#include "data/language_module.h"
#include "data/settings.h"
#include "platform/ui/dialog_font.h"
#include "platform/ui/screen_scale.h"
#include "platform/ui/title_strip.h"

namespace ks {
namespace {

constexpr int kCheckPeriodMs = 500;
constexpr int kMarginPixels = 8;
constexpr int kTextProgramName = 1;

struct WaitText {
    std::int32_t language;
    const char* text;
};
constexpr WaitText kWaitTexts[] = {
    {kLanguageGerman,
     "Warten auf TomTom Navigator\n\nKerbsentry verbindet sich und warnt, sobald TomTom "
     "Navigator läuft."},
    {kLanguageFrench,
     "En attente de TomTom Navigator\n\nKerbsentry se connecte et avertit dès que TomTom "
     "Navigator fonctionne."},
    {kLanguageItalian,
     "In attesa di TomTom Navigator\n\nKerbsentry si collega e avvisa non appena TomTom "
     "Navigator è in funzione."},
    {kLanguageDutch,
     "Wachten op TomTom Navigator\n\nKerbsentry maakt verbinding en waarschuwt zodra TomTom "
     "Navigator draait."},
};
constexpr char kEnglishWaitText[] =
    "Waiting for TomTom Navigator\n\nKerbsentry connects and starts warning as soon as TomTom "
    "Navigator runs.";

}  // namespace

QString NavigatorWaitText() {
    if (LanguageLibraryLoaded()) {
        const std::int32_t language = AppSettings().Language & 0xffff;
        for (const WaitText& t : kWaitTexts) {
            if (t.language == language) {
                return QString::fromUtf8(t.text);
            }
        }
    }
    return QString::fromUtf8(kEnglishWaitText);
}

NavigatorWait::NavigatorWait(std::function<bool()> present) : present_(std::move(present)) {
    setObjectName(QStringLiteral("waiting for the navigator"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowTitle(QString::fromUtf16(LoadShortText(kTextProgramName)));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(MakeTitleStrip(this, windowTitle()));
    auto* text = new QLabel(NavigatorWaitText(), this);
    text->setObjectName(QStringLiteral("text"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(DialogFont());
    text->setContentsMargins(Px(kMarginPixels), Px(kMarginPixels), Px(kMarginPixels),
                             Px(kMarginPixels));
    layout->addWidget(text, 1);
    timer_.setInterval(kCheckPeriodMs);
    connect(&timer_, &QTimer::timeout, this, &NavigatorWait::Check);
}

void NavigatorWait::Begin() {
    if (present_ && present_()) {
        return;
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        setGeometry(screen->geometry());
    }
    show();
    raise();
    // The wait for the navigator that follows blocks: the screen must be drawn before it.
    repaint();
    QCoreApplication::processEvents();
    timer_.start();
}

void NavigatorWait::Check() {
    if (present_ && present_()) {
        timer_.stop();
        hide();
    }
}

}  // namespace ks
