#pragma once

// The "Measure" dock: the tool set's table over a ToolTableModel, the buttons
// that add, remove and rename tools and arm drawing a tool's regions, the
// tool file actions, and the unit the tools measure in. The dock only asks:
// the window answers its requests (it knows the plot, the files and the
// message boxes).

#include "toolset.h"

#include <QDockWidget>

class QAction;
class QComboBox;
class QMenu;
class QTableView;
class QToolButton;
class MeasureTrend;
class ToolTableModel;

class MeasureDock : public QDockWidget {
    Q_OBJECT
public:
    MeasureDock(ToolTableModel* model, QWidget* parent = nullptr);

    ToolTableModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }
    QToolButton* addButton() const { return m_add; }
    QMenu* kindMenu() const { return m_kinds; }
    QToolButton* removeButton() const { return m_remove; }
    QToolButton* renameButton() const { return m_rename; }
    QToolButton* regionButton() const { return m_region; }
    QComboBox* unitBox() const { return m_unit; }
    MeasureTrend* trend() const { return m_trend; }

    // The file actions the window owns (they are in its File menu too).
    void setFileActions(QAction* load, QAction* save, QAction* measureRecording);
    // The tool of the row selected, -1 for none.
    int selectedTool() const;
    void selectTool(int tool);
    // The unit box to the set's unit (after a change was refused too).
    void showUnit();

signals:
    void addToolRequested(ToolKind kind);
    void removeToolRequested(int tool);
    void regionRequested(int tool);
    void unitRequested(ProfileUnit unit);

private:

    ToolTableModel* m_model;
    QTableView* m_table = nullptr;
    QToolButton* m_add = nullptr;
    QMenu* m_kinds = nullptr;
    QToolButton* m_remove = nullptr;
    QToolButton* m_rename = nullptr;
    QToolButton* m_region = nullptr;
    QToolButton* m_load = nullptr;
    QToolButton* m_save = nullptr;
    QToolButton* m_measureRecording = nullptr;
    QComboBox* m_unit = nullptr;
    MeasureTrend* m_trend = nullptr;
};
