#pragma once

// The trend of one value of the tool set, chosen from a list: live, over the
// last profiles since the run's start; offline, over the profile numbers of
// a recording measured whole. Its limits are drawn as lines; a value not
// valid leaves a gap. A click on a point names that point's profile.

#include "profilemeasurer.h"

#include <QVector>
#include <QWidget>

#include <memory>
#include <vector>

class QComboBox;
class QCustomPlot;
class QCPItemStraightLine;
class QMouseEvent;
class QTimer;

class MeasureTrend : public QWidget {
    Q_OBJECT
public:
    explicit MeasureTrend(QWidget* parent = nullptr);

    // Live trends keep this many profiles per value.
    static constexpr int kLiveLength = 500;

    QComboBox* valueBox() const { return m_choice; }
    QCustomPlot* plot() const { return m_plot; }

    // Every value of the set in the list; the trends start empty.
    void setToolSet(const std::shared_ptr<const ToolSet>& tools);
    // One profile's values at key (its number); kept to the last kLiveLength
    // unless whole is set.
    void add(double key, const ProfileMeasurement& measurement);
    void clear();
    // Offline: the trends keep every profile added, not the last ones only.
    void setWhole(bool whole) { m_whole = whole; }
    // Whole trends at once (a recording measured): the keys, and per entry of
    // the list its values (not a number where not valid).
    void setSeries(const QVector<double>& keys, const std::vector<QVector<double>>& values);
    // The list's entry for a tool's value, -1 when there is none.
    int entryOf(int tool, int value) const;
    void choose(int tool, int value);
    // The keys and values of the trend shown.
    const QVector<double>& keys() const;
    const QVector<double>& values() const;

signals:
    // The key (profile number) of the point nearest a click on the trend.
    void profileClicked(int profile);

private:
    void showChosen();
    void clicked(QMouseEvent* event);

    QComboBox* m_choice = nullptr;
    QCustomPlot* m_plot = nullptr;
    QCPItemStraightLine* m_limits[2] = {};
    QTimer* m_replot = nullptr;
    std::shared_ptr<const ToolSet> m_tools;
    std::vector<std::pair<int, int>> m_entries; // tool and value of each list entry
    std::vector<QVector<double>> m_keys, m_values;
    bool m_whole = false;
};
