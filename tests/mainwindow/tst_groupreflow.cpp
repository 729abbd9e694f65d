// The settings tabs' group boxes wrap into rows when the dock is narrow and
// stand in one row, as the form puts them, when it is wide.
#include "groupreflow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QtTest>

// Two data-driven slots check the column rule on bare widths; the third builds real widgets in a
// scroll area and follows one set of groups through a narrow resize and back.
class GroupReflowTest : public QObject {
    Q_OBJECT
private slots:
    void columnsFor_data();
    void columnsFor();
    void splitterAndGridPagesWrapAndComeBack();
};

// Each row gives the groups' widths, the width available and the column count expected; a group's
// column is its index modulo the column count.
void GroupReflowTest::columnsFor_data()
{
    QTest::addColumn<QVector<int>>("widths");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");

    const QVector<int> four{200, 200, 200, 200};
    // The rows count 6 between neighbouring columns, the spacing passed in columnsFor: 818 = 4 ×
    // 200 + 3 × 6 holds four columns, and 406 = 2 × 200 + 6 holds two.
    QTest::newRow("all fit") << four << 818 << 4;
    QTest::newRow("one pixel short") << four << 817 << 2;   // 3 would leave one alone
    QTest::newRow("two by two") << four << 406 << 2;
    QTest::newRow("narrower than one") << four << 100 << 1;
    QTest::newRow("three: two and one") << QVector<int>{300, 100, 300} << 500 << 2;
    // Columns are as wide as their widest group: 300 + 300 in the first row.
    QTest::newRow("widest per column") << QVector<int>{300, 100, 100, 300} << 605 << 1;
    QTest::newRow("widest per column fits") << QVector<int>{300, 100, 100, 300} << 606 << 2;
    // Five groups of 100 in three columns need 3 × 100 + 2 × 6 = 312, and four would need 412, so
    // at 400 the answer is 3, with rows of three and two.
    QTest::newRow("five in three and two") << QVector<int>{100, 100, 100, 100, 100} << 400 << 3;
}

void GroupReflowTest::columnsFor()
{
    QFETCH(QVector<int>, widths);
    QFETCH(int, width);
    QFETCH(int, columns);
    QCOMPARE(GroupReflow::columnsFor(widths, 6, width), columns);
}

namespace {

// The object name doubles as the label order() reports. With a minimum of 200 each, an area of
// 1100 has room for four groups in a row and one of 560 for two but not three.
QGroupBox* group(const QString& name)
{
    auto* box = new QGroupBox(name);
    box->setObjectName(name);
    box->setMinimumWidth(200);
    return box;
}

// The groups' order by position: row by row, left to right.
QStringList order(const QVector<QGroupBox*>& groups)
{
    QVector<QGroupBox*> sorted = groups;
    std::sort(sorted.begin(), sorted.end(), [](QGroupBox* a, QGroupBox* b) {
        // Positions are mapped to the window because the groups sit under different parents
        // (splitter or grid page), and local coordinates could not be compared.
        const QPoint pa = a->mapTo(a->window(), QPoint(0, 0));
        const QPoint pb = b->mapTo(b->window(), QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    QStringList names;
    for (QGroupBox* g : sorted)
        names << g->objectName() + (g->isVisible() ? "" : "(hidden)");
    return names;
}

} // namespace

void GroupReflowTest::splitterAndGridPagesWrapAndComeBack()
{
    QScrollArea area;
    // Resizable, so the tab widget and its pages take the area's width when the area is resized.
    area.setWidgetResizable(true);
    auto* tabs = new QTabWidget;
    area.setWidget(tabs);

    auto* splitterPage = new QWidget;
    auto* top = new QHBoxLayout(splitterPage);
    auto* splitter = new QSplitter(Qt::Horizontal);
    top->addWidget(splitter);
    QVector<QGroupBox*> inSplitter{group("a"), group("b"), group("c")};
    for (QGroupBox* g : inSplitter)
        splitter->addWidget(g);
    tabs->addTab(splitterPage, "splitter");

    auto* gridPage = new QWidget;
    auto* grid = new QGridLayout(gridPage);
    QVector<QGroupBox*> inGrid{group("d"), group("e"), group("f"), group("g")};
    for (int i = 0; i < inGrid.size(); ++i)
        grid->addWidget(inGrid[i], 0, i);
    tabs->addTab(gridPage, "grid");

    // The reflow is set up before the first show, so the checks below cover its first layout as
    // well as later resizes.
    GroupReflow reflow(&area, tabs);
    area.resize(1100, 400);
    area.show();
    // QTRY retries while events are processed, since the column counts follow the resize and show
    // events and not the calls themselves.
    QTRY_COMPARE(reflow.columns(0), 3);
    QCOMPARE(reflow.columns(1), 4);
    QCOMPARE(splitter->count(), 3);
    QCOMPARE(order(inSplitter), QStringList({"a", "b", "c"}));

    area.resize(560, 400);
    QTRY_COMPARE(reflow.columns(0), 2);
    QCOMPARE(reflow.columns(1), 2);
    // When narrow, the splitter is hidden and its groups are laid out in rows elsewhere; the order
    // check shows they still read a, b, c.
    QVERIFY(!splitter->isVisible());
    QCOMPARE(order(inSplitter), QStringList({"a", "b", "c"}));
    // c starts the second row, so its left edge lines up with a's.
    QCOMPARE(inSplitter[2]->mapTo(&area, QPoint()).x(), inSplitter[0]->mapTo(&area, QPoint()).x());
    tabs->setCurrentIndex(1);
    QTRY_COMPARE(order(inGrid), QStringList({"d", "e", "f", "g"}));
    // In the grid page the reflow moves the widgets within the same QGridLayout: the third group
    // goes to row 1, column 0.
    QCOMPARE(grid->itemAtPosition(1, 0)->widget(), inGrid[2]);

    area.resize(1100, 400);
    QTRY_COMPARE(reflow.columns(0), 3);
    tabs->setCurrentIndex(0);
    // Back at full width the splitter is shown again and holds its groups at their old indices.
    QTRY_VERIFY(splitter->isVisible());
    QCOMPARE(splitter->widget(0), inSplitter[0]);
    QCOMPARE(splitter->widget(2), inSplitter[2]);
    QCOMPARE(order(inSplitter), QStringList({"a", "b", "c"}));
}

QTEST_MAIN(GroupReflowTest)
#include "tst_groupreflow.moc"
