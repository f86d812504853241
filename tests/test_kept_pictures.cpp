// The tab labels and the cards' backgrounds are drawn from pictures kept across paints
// and bars: what they show must follow each change of text and state.
#include "features/dashboard/dashboard_header.h"
#include "ui/card_delegate.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/theme.h"

#include <QEvent>
#include <QListView>
#include <QStringListModel>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A header beside a plain QTabBar made alike, on the same app-bar colour.
struct TwoBars {
    QWidget window;
    DashboardHeader* header = new DashboardHeader(QStringLiteral("http://127.0.0.1:8080"));
    QFrame* plainHost = new QFrame;
    QTabBar* plain = new QTabBar;

    TwoBars()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(header);
        layout->addWidget(plainHost);
        plainHost->setProperty("appBar", true);
        auto* plainLayout = new QVBoxLayout(plainHost);
        plainLayout->setContentsMargins(0, 0, 0, 0);
        plainLayout->addWidget(plain);
        QTabBar* kept = header->tabBar();
        plain->setStyleSheet(kept->styleSheet());
        plain->setDrawBase(false);
        plain->setExpanding(false);
        plain->setUsesScrollButtons(true);
        plain->setElideMode(Qt::ElideNone);
        plain->setFocusPolicy(Qt::StrongFocus);
        for (int i = 0; i < kept->count(); ++i)
            plain->addTab(QString());
        window.resize(900, 200);
    }

    void setText(int index, const QString& text)
    {
        header->tabBar()->setTabText(index, text);
        plain->setTabText(index, text);
    }

    // A bar as the window shows it, on its host's colour.
    QImage shown(QTabBar* bar) { return window.grab(QRect(bar->mapTo(&window, QPoint()), bar->size())).toImage(); }

    // The kept bar's picture must match the one drawn anew.
    void compare()
    {
        QCOMPARE(header->tabBar()->size(), plain->size());
        QCOMPARE(shown(header->tabBar()), shown(plain));
    }
};

QColor at(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

} // namespace

class TestKeptPictures : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void tabLabelsFollowTheirText();
    void cardsShowTheirState();
};

void TestKeptPictures::initTestCase()
{
    QVERIFY(icons::loadFont());
    AppTheme::apply(*qApp, AppTheme::darkTheme());
}

void TestKeptPictures::tabLabelsFollowTheirText()
{
    TwoBars bars;
    const QStringList labels{QStringLiteral("👥 Approvals (3)"), QStringLiteral("👤 Users (12)"),
                             QStringLiteral("📁 Files (40)")};
    for (int i = 0; i < labels.size(); ++i)
        bars.setText(i, labels[i]);
    bars.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&bars.window));
    bars.compare();
    const QImage before = bars.shown(bars.header->tabBar());

    // A count that changes, then comes back: each picture is that of its text.
    bars.setText(0, QStringLiteral("👥 Approvals (4)"));
    bars.compare();
    QVERIFY(bars.shown(bars.header->tabBar()) != before);
    bars.setText(0, labels[0]);
    bars.compare();
    QCOMPARE(bars.shown(bars.header->tabBar()), before);

    // The selected tab's colour and the focus ring follow the current tab.
    bars.header->tabBar()->setCurrentIndex(2);
    bars.plain->setCurrentIndex(2);
    bars.compare();
    bars.header->tabBar()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(bars.header->tabBar()->hasFocus());
    const QImage keptFocused = bars.shown(bars.header->tabBar());
    bars.plain->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(bars.plain->hasFocus());
    QCOMPARE(keptFocused, bars.shown(bars.plain));
}

void TestKeptPictures::cardsShowTheirState()
{
    QWidget page;
    AppTheme::setBackground(page, palette::pageBackground);
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = new QListView;
    list->viewport()->setAutoFillBackground(false);
    list->setFrameShape(QFrame::NoFrame);
    list->setAttribute(Qt::WA_Hover);
    QStringListModel model({QStringLiteral("Maya"), QStringLiteral("Jonas"), QStringLiteral("Priya")});
    list->setModel(&model);
    list->setItemDelegate(new CardDelegate(CardLook{}, list));
    layout->addWidget(list);
    page.resize(600, 3 * CardDelegate::kRowHeight + 20);
    page.show();
    QVERIFY(QTest::qWaitForWindowActive(&page));

    const auto hover = [&](int row) {
        const QPoint point = list->visualRect(model.index(row, 0)).center();
        QHoverEvent event(QEvent::HoverMove, point, list->viewport()->mapToGlobal(point), point);
        QCoreApplication::sendEvent(list->viewport(), &event);
    };
    // Each row's card: its fill (right, clear of the texts), the accent line of a
    // selected card along its top edge and the white ring of the focused one above it.
    const auto check = [&](int selected, int hovered) {
        const QImage shown = list->viewport()->grab().toImage();
        for (int row = 0; row < model.rowCount(); ++row) {
            const QRect rect = list->visualRect(model.index(row, 0));
            const int x = rect.right() - CardDelegate::kMargin - 8;
            const QRgb fill = row == hovered ? palette::fieldFill : palette::surface;
            QCOMPARE(at(shown, x, rect.center().y()), QColor::fromRgba(fill));
            const bool isSelected = row == selected;
            QCOMPARE(at(shown, x, rect.top() + CardDelegate::kGap + 1) == QColor::fromRgba(palette::accent),
                     isSelected);
            QCOMPARE(at(shown, x, rect.top() + CardDelegate::kGap - 1) == QColor::fromRgba(palette::bright),
                     isSelected && list->hasFocus());
        }
    };

    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    list->setCurrentIndex(model.index(1, 0));
    hover(2);
    check(1, 2);
    list->setCurrentIndex(model.index(2, 0));
    hover(0);
    check(2, 0);
    hover(2);
    check(2, 2);
    list->clearFocus();
    QTRY_VERIFY(!list->hasFocus());
    check(2, 2);
}

QTEST_MAIN(TestKeptPictures)
#include "test_kept_pictures.moc"
