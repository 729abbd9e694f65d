#pragma once

#include <QObject>
#include <QVector>

class QGridLayout;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QWidget;

// The group boxes of a settings tab stand side by side as the form puts them
// while the dock is wide enough, and wrap into balanced rows when it is not,
// so that no control lies beyond the dock's right edge; the dock scrolls
// vertically instead. A tab whose groups sit in a splitter keeps the splitter
// for the one-row arrangement and takes a grid of its own for the wrapped one.
class GroupReflow : public QObject {
public:
    // Every page of tabs, which lives in area.
    GroupReflow(QScrollArea* area, QTabWidget* tabs);

    // Columns of the arrangement on a page, for tests.
    int columns(int page) const;

    // The columns that n groups of these minimum widths take within width:
    // as many as fit, then spread evenly over the rows they need (4 groups
    // in 3 columns would leave one alone, so they take 2 by 2). Never below 1.
    static int columnsFor(const QVector<int>& minimumWidths, int spacing, int width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Page {
        QWidget* page = nullptr;
        QVector<QWidget*> groups;   // in the form's order
        QSplitter* splitter = nullptr;
        QGridLayout* grid = nullptr;   // the page's own grid, or the wrapped one's
        QWidget* wrapped = nullptr;    // holds grid on a splitter page
        int columns = 0;
    };

    void scheduleReflow();
    void reflow();
    void arrange(Page& page, int columns);
    int availableWidth(const Page& page) const;

    QScrollArea* m_area;
    QTabWidget* m_tabs;
    QVector<Page> m_pages;
    bool m_scheduled = false;
};
