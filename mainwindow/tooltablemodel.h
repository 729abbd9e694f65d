#pragma once

// The tool set of the "Measure" dock as a table: one row per value of every
// tool, the tool's own columns (name, kind, regions, anchor) on its first
// value's row. Name, regions, anchor and limits are edited in place; every
// edit makes a new ToolSet and is refused whole, with the reason, when that
// set could not be measured, so the model always holds a set the measurer
// takes. The last measurement and the statistics since the run's start show
// beside the limits.
//
// Widget-free: the dock puts a view on it, the tests use it alone.

#include "measurementstatistics.h"
#include "profilemeasurer.h"
#include "toolset.h"

#include <QAbstractTableModel>
#include <QColor>

#include <memory>
#include <optional>

class ToolTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // What is read on every profile first; the regions, long, at the end.
    enum Column {
        ToolColumn, KindColumn, ValueColumn, ResultColumn, VerdictColumn, MinColumn, MaxColumn, CountColumn,
        PassedColumn, FailedColumn, MinimumColumn, MaximumColumn, MeanColumn, DeviationColumn, AnchorColumn,
        RegionsColumn, ColumnCount
    };

    // The verdict colours: within limits, out of them, and a value that could
    // not be measured on a tool without limits.
    static const QColor passedColour;
    static const QColor failedColour;
    static const QColor notValidColour;

    explicit ToolTableModel(QObject* parent = nullptr);

    const std::shared_ptr<const ToolSet>& toolSet() const { return m_tools; }
    // Takes a set as it stands (a loaded file); the results start over.
    void setToolSet(std::shared_ptr<const ToolSet> tools);
    // A new set from these tools: false with the reason in error (and nothing
    // changed) when it cannot be measured.
    bool setTools(ProfileUnit unit, std::vector<ToolDefinition> tools, QString* error);

    // Edits of one tool; each false with the reason and nothing changed when
    // refused. A rename carries the anchors that name the tool with it.
    bool addTool(const ToolDefinition& tool, QString* error);
    bool removeTool(int tool, QString* error);
    bool renameTool(int tool, const QString& name, QString* error);
    bool setRegions(int tool, int regionCount, const std::array<ToolRegion, kMaxToolRegions>& regions, QString* error);
    bool setLimits(int tool, int value, ValueLimits limits, QString* error);
    // Follows the named tool from where that tool last found its position;
    // an empty name drops the anchor.
    bool setAnchor(int tool, const QString& anchorTool, QString* error);
    bool setUnit(ProfileUnit unit, QString* error);

    // "point 1", "point 2": the first name of the kind no tool has.
    QString freeName(ToolKind kind) const;

    // The latest profile's results; the statistics add them up unless
    // counted is false (a recording stepped through shows a profile twice).
    void setMeasurement(const ProfileMeasurement& measurement, bool counted = true);
    const std::optional<ProfileMeasurement>& measurement() const { return m_measurement; }
    const MeasurementStatistics& statistics() const { return m_statistics; }
    // A new run: no results, statistics from zero.
    void clearResults();

    // While locked (a recording measures with this set) nothing is edited.
    void setLocked(bool locked) { m_locked = locked; }
    bool locked() const { return m_locked; }

    // The row of a tool's first value, and which tool and value a row shows.
    int firstRow(int tool) const;
    int toolOfRow(int row) const { return m_rows[size_t(row)].tool; }
    int valueOfRow(int row) const { return m_rows[size_t(row)].value; }

    // Texts the table shows and reads back.
    static QString regionsText(const ToolDefinition& tool);
    // "x -20 to 20; x 5 to 9, z 1 to 3": each region two numbers (x) or four
    // (x and z); false when it is not that.
    static bool parseRegions(const QString& text, int* count, std::array<ToolRegion, kMaxToolRegions>* regions);
    QString valueText(ValueUnit unit, double value) const;
    QString valueHeader(int tool, int value) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // A new set to measure with (after every accepted edit or load).
    void toolSetChanged(const std::shared_ptr<const ToolSet>& tools);
    // An edit in the table was refused, and why.
    void editRefused(const QString& reason);

private:
    void resultsChanged();
    struct Row {
        int tool;
        int value;
    };
    bool replace(std::vector<ToolDefinition> tools, ProfileUnit unit, QString* error);
    void rebuildRows();
    QVariant resultData(int tool, int value, int column, int role) const;
    QString statisticsText(const ValueStatistics& s, ValueUnit unit, int column) const;

    std::shared_ptr<const ToolSet> m_tools;
    std::vector<Row> m_rows;
    std::optional<ProfileMeasurement> m_measurement;
    MeasurementStatistics m_statistics;
    bool m_locked = false;
};
