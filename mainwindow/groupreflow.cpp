/*
 * Lays out the groups of every settings page in as many balanced columns as the scroll area's
 * width allows. The constructor collects each page's groups once, either from a splitter that is
 * the page layout's first item or from row 0 of a grid layout. A splitter page also gets a hidden
 * widget with a grid of its own. Viewport resizes and shows and tab changes all go through
 * scheduleReflow, which merges them into one queued reflow. reflow measures each group's minimum
 * width, picks the columns with columnsFor and rearranges only a page whose count changed.
 */
#include "groupreflow.h"

#include <QEvent>
#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

namespace {

// Used both as the grids' spacing and in the width estimate, so the estimate matches what the grid
// lays out.
constexpr int kGroupSpacing = 6;

// Takes the larger of the hint and the explicit minimum, so a group given a wider minimum width is
// not counted as narrower.
int minimumWidth(const QWidget* widget)
{
    return std::max(widget->minimumSizeHint().width(), widget->minimumWidth());
}

int horizontalMargins(const QLayout* layout)
{
    if (!layout)
        return 0;
    const QMargins margins = layout->contentsMargins();
    return margins.left() + margins.right();
}

// The width the groups take in rows of this many columns: each column as
// wide as its widest group.
int arrangementWidth(const QVector<int>& widths, int columns, int spacing)
{
    // Widths 100, 80, 120 and 90 in 2 columns with spacing 6: column 0 holds 100 and 120, column 1
    // holds 80 and 90, so the total is 6 + 120 + 90 = 216.
    int total = spacing * (columns - 1);
    for (int column = 0; column < columns; ++column) {
        int widest = 0;
        for (int i = column; i < widths.size(); i += columns)
            widest = std::max(widest, widths[i]);
        total += widest;
    }
    return total;
}

} // namespace

GroupReflow::GroupReflow(QScrollArea* area, QTabWidget* tabs) : QObject(tabs), m_area(area), m_tabs(tabs)
{
    for (int i = 0; i < tabs->count(); ++i) {
        Page page;
        page.page = tabs->widget(i);
        QLayout* top = page.page->layout();
        if (!top || top->count() == 0)
            continue;
        if (auto* splitter = qobject_cast<QSplitter*>(top->itemAt(0)->widget())) {
            page.splitter = splitter;
            for (int k = 0; k < splitter->count(); ++k)
                page.groups.append(splitter->widget(k));
            page.wrapped = new QWidget(page.page);
            page.wrapped->setObjectName(splitter->objectName() + QStringLiteral("_wrapped"));
            page.grid = new QGridLayout(page.wrapped);
            page.grid->setContentsMargins(0, 0, 0, 0);
            page.grid->setSpacing(kGroupSpacing);
            page.wrapped->hide();
            if (auto* grid = qobject_cast<QGridLayout*>(top))
                grid->addWidget(page.wrapped, 0, 0);
            else
                top->addWidget(page.wrapped);
        } else if (auto* grid = qobject_cast<QGridLayout*>(top)) {
            page.grid = grid;
            // Side by side in one row, left to right.
            for (int column = 0; column < grid->columnCount(); ++column) {
                if (QLayoutItem* item = grid->itemAtPosition(0, column); item && item->widget())
                    page.groups.append(item->widget());
            }
        }
        // Starting at the group count matches the form's one-row layout, so arrange runs only once
        // the groups must wrap.
        page.columns = page.groups.size();
        if (!page.groups.isEmpty())
            m_pages.append(page);
    }
    area->viewport()->installEventFilter(this);
    connect(tabs, &QTabWidget::currentChanged, this, &GroupReflow::scheduleReflow);
    scheduleReflow();
}

int GroupReflow::columns(int page) const
{
    for (const Page& p : m_pages) {
        if (p.page == m_tabs->widget(page))
            return p.columns;
    }
    return 0;
}

int GroupReflow::columnsFor(const QVector<int>& minimumWidths, int spacing, int width)
{
    const int n = minimumWidths.size();
    // For 4 groups where 2 columns fit but 4 do not: 4 columns test 4, then 3 columns need 2 rows
    // and so test 2, which fits and is returned. With no groups the loop is skipped and 1 is
    // returned.
    for (int columns = n; columns > 1; --columns) {
        const int rows = (n + columns - 1) / columns;
        const int even = (n + rows - 1) / rows;
        if (arrangementWidth(minimumWidths, even, spacing) <= width)
            return even;
    }
    return 1;
}

bool GroupReflow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        scheduleReflow();
    // The event is passed on and never consumed.
    return QObject::eventFilter(watched, event);
}

// After the scroll area has laid its content out for the new size.
void GroupReflow::scheduleReflow()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        // The flag is cleared before reflow, so a resize that the new arrangement causes can queue
        // one more.
        m_scheduled = false;
        reflow();
    });
}

void GroupReflow::reflow()
{
    for (Page& page : m_pages) {
        QVector<int> widths;
        for (const QWidget* group : page.groups)
            widths.append(minimumWidth(group));
        const int columns = columnsFor(widths, kGroupSpacing, availableWidth(page));
        if (columns != page.columns)
            arrange(page, columns);
    }
}

int GroupReflow::availableWidth(const Page& page) const
{
    // The pages of a tab widget share the shown page's geometry.
    const QWidget* shown = m_tabs->currentWidget();
    // The width the scroll area's content spends outside the shown page, such as the tab widget's
    // frame.
    const int around = m_area->widget()->width() - shown->width();
    // Kept free for the vertical scroll bar a wrapped arrangement may bring,
    // so that its coming does not change the arrangement again.
    const QScrollBar* bar = m_area->verticalScrollBar();
    const int barReserve = bar->isVisible() ? 0 : bar->sizeHint().width();
    // A 500-wide viewport with 20 around, 18 of margins and a hidden 16-wide bar leaves 446.
    return m_area->viewport()->width() - around - horizontalMargins(page.page->layout()) - barReserve;
}

void GroupReflow::arrange(Page& page, int columns)
{
    page.columns = columns;
    const bool oneRow = columns == page.groups.size();
    if (page.splitter && oneRow) {
        for (int i = 0; i < page.groups.size(); ++i) {
            // insertWidget puts each group back into the splitter in form order before the
            // splitter is shown again.
            page.splitter->insertWidget(i, page.groups[i]);
            page.groups[i]->show();
        }
        page.wrapped->hide();
        page.splitter->show();
        return;
    }
    for (QWidget* group : page.groups)
        page.grid->removeWidget(group);
    for (int i = 0; i < page.groups.size(); ++i) {
        // Group i goes to row i / columns and column i % columns: of 5 groups in 2 columns, the
        // last sits alone at row 2, column 0.
        page.grid->addWidget(page.groups[i], i / columns, i % columns);
        page.groups[i]->show();
    }
    if (page.splitter) {
        page.splitter->hide();
        page.wrapped->show();
    }
}
