/*
 * Builds the Measure dock and turns its clicks into requests. The constructor places two rows of
 * buttons and the unit box above a vertical splitter holding the tool table and the trend view.
 * Remove, rename and draw act on the tool of the selected row, found through the model, and do
 * nothing without a selection; add offers one menu entry per kind. Load, save and
 * measure-recording stay blank until setFileActions gives them the window's actions. The unit box
 * is set from the model's set at construction and after every model reset.
 */
#include "measuredock.h"

#include "measuretrend.h"
#include "tooltablemodel.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// What each kind measures, for the list of "Add tool"; in the order of ToolKind.
const char* const kKindTips[kToolKinds] = {
    QT_TRANSLATE_NOOP("MeasureDock", "Point: the highest, lowest, mean or median z in a region and its x (mm or px)"),
    QT_TRANSLATE_NOOP("MeasureDock",
                      "Line: a robust line fit in a region: angle (deg), offset, RMS and largest residual (mm or px)"),
    QT_TRANSLATE_NOOP("MeasureDock", "Step: the height between the fitted levels of two regions (mm or px)"),
    QT_TRANSLATE_NOOP("MeasureDock", "Edge: x and z of the first or last rising or falling edge in a region"),
    QT_TRANSLATE_NOOP("MeasureDock", "Width: the distance between an edge in each of two regions (mm or px)"),
    QT_TRANSLATE_NOOP("MeasureDock", "Gap and flush: of two surfaces, one in each region (mm or px)"),
    QT_TRANSLATE_NOOP("MeasureDock",
                      "Groove: depth below the shoulders, width at the top, x and z of the bottom, flank angle"),
    QT_TRANSLATE_NOOP("MeasureDock", "Intersect: where the lines of two regions cross and their angle (deg)"),
    QT_TRANSLATE_NOOP("MeasureDock", "Circle: radius, centre and RMS of an arc in a region (mm or px)"),
    QT_TRANSLATE_NOOP("MeasureDock",
                      "Area: the cross-section above and below a level baseline in a region (mm² or px²)"),
};

// Makes a text-only button with an object name by which it can be found.
QToolButton* button(const QString& name, const QString& text, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

} // namespace

MeasureDock::MeasureDock(ToolTableModel* model, QWidget* parent) : QDockWidget(tr("Measure"), parent), m_model(model)
{
    setObjectName(QStringLiteral("dWMeasure"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetFloatable | QDockWidget::DockWidgetMovable);
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* row = new QHBoxLayout;
    m_add = button(QStringLiteral("measureAddButton"), tr("Add tool"),
                   tr("Add a tool of the kind chosen; its regions are then drawn on the profile plot"), body);
    // InstantPopup opens the kind menu on any click; the button itself triggers nothing.
    m_add->setPopupMode(QToolButton::InstantPopup);
    m_kinds = new QMenu(m_add);
    // QMenu shows action tool tips only when this is on, so the kind tips would not appear
    // otherwise.
    m_kinds->setToolTipsVisible(true);
    // k indexes both ToolKind and kKindTips, so the tips must keep ToolKind's order.
    for (int k = 0; k < kToolKinds; ++k) {
        const auto kind = ToolKind(k);
        QAction* action = m_kinds->addAction(QString::fromLatin1(kindInfo(kind).name));
        action->setToolTip(tr(kKindTips[k]));
        // Each action captures its own kind by value.
        connect(action, &QAction::triggered, this, [this, kind] { emit addToolRequested(kind); });
    }
    m_add->setMenu(m_kinds);
    m_remove = button(QStringLiteral("measureRemoveButton"), tr("Remove"), tr("Remove the selected tool"), body);
    m_rename = button(QStringLiteral("measureRenameButton"), tr("Rename"),
                      tr("Rename the selected tool (a name unique in the set; anchors follow)"), body);
    m_region = button(QStringLiteral("measureRegionButton"), tr("Draw regions"),
                      tr("Draw the selected tool's regions on the profile plot: press, drag, release (Esc cancels). "
                         "A box on the plot also moves by dragging its inside and resizes by dragging an edge."),
                      body);
    m_load = new QToolButton(body);
    m_save = new QToolButton(body);
    m_measureRecording = new QToolButton(body);
    m_unit = new QComboBox(body);
    m_unit->setObjectName(QStringLiteral("measureUnitBox"));
    // The item data is the ProfileUnit as an int; it is read back when a unit is picked and
    // searched for by showUnit.
    m_unit->addItem(QStringLiteral("mm"), int(ProfileUnit::Millimetre));
    m_unit->addItem(QStringLiteral("px"), int(ProfileUnit::Pixel));
    m_unit->setToolTip(tr("The unit the tools' regions and values are in: millimetre profiles or pixel profiles"));
    row->addWidget(m_add);
    row->addWidget(m_remove);
    row->addWidget(m_rename);
    row->addWidget(m_region);
    row->addStretch(1);
    row->addWidget(m_load);
    row->addWidget(m_save);
    row->addWidget(m_unit);
    layout->addLayout(row);
    auto* second = new QHBoxLayout;
    second->addWidget(m_measureRecording);
    second->addStretch(1);
    layout->addLayout(second);

    m_table = new QTableView(body);
    m_table->setObjectName(QStringLiteral("measureTable"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_table->verticalHeader()->hide();
    // Rows are only as tall as the font plus 6 pixels.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->setToolTip(tr("The tools: double-click a name, the regions, the anchor or a limit to change it"));
    m_trend = new MeasureTrend(body);
    auto* split = new QSplitter(Qt::Vertical, body);
    split->addWidget(m_table);
    split->addWidget(m_trend);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    // Neither pane can be dragged down to nothing.
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);
    setWidget(body);
    // The trend follows every set the model reports.
    connect(m_model, &ToolTableModel::toolSetChanged, m_trend, &MeasureTrend::setToolSet);

    connect(m_remove, &QToolButton::clicked, this, [this] {
        // The selection is read at the time of the click; with none, no request is emitted.
        if (selectedTool() >= 0)
            emit removeToolRequested(selectedTool());
    });
    connect(m_rename, &QToolButton::clicked, this, [this] {
        const int tool = selectedTool();
        if (tool >= 0)
            m_table->edit(m_model->index(m_model->firstRow(tool), ToolTableModel::ToolColumn));
    });
    connect(m_region, &QToolButton::clicked, this, [this] {
        if (selectedTool() >= 0)
            emit regionRequested(selectedTool());
    });
    // activated fires only on the operator's choice, so showUnit setting the box emits no request.
    connect(m_unit, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { emit unitRequested(ProfileUnit(m_unit->itemData(index).toInt())); });
    // After a reset, the box shows the set's own unit again, whether a unit change was refused or
    // the set was replaced.
    connect(m_model, &ToolTableModel::modelReset, this, &MeasureDock::showUnit);
    showUnit();
}

void MeasureDock::setFileActions(QAction* load, QAction* save, QAction* measureRecording)
{
    // Each button takes its text, enabled state and trigger from the window's action.
    m_measureRecording->setDefaultAction(measureRecording);
    m_measureRecording->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_load->setDefaultAction(load);
    m_save->setDefaultAction(save);
    m_load->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_save->setToolButtonStyle(Qt::ToolButtonTextOnly);
}

int MeasureDock::selectedTool() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    // The model maps the row back to its tool; with SingleSelection at most one row is selected.
    return rows.isEmpty() ? -1 : m_model->toolOfRow(rows.first().row());
}

void MeasureDock::selectTool(int tool)
{
    const int row = m_model->firstRow(tool);
    // A tool the model has no row for leaves the table without a selection.
    if (row < 0)
        m_table->clearSelection();
    else
        m_table->selectRow(row);
}

void MeasureDock::showUnit()
{
    // findData gives -1 for a unit not in the box, and index -1 leaves the box blank.
    m_unit->setCurrentIndex(m_unit->findData(int(m_model->toolSet()->unit())));
}
