#pragma once

// Writes profile recordings for the tests, in the recorder's line format:
// "x; n; z;" per point, numbers with three decimals in the C locale, the
// profile number counting from 0; a product result adds its text as a line.

#include <QFile>
#include <QString>
#include <QVector>

#include <clocale>
#include <cstdio>
#include <locale.h>

class TestRecorder {
public:
    explicit TestRecorder(const QString& path) : m_file(path) { m_file.open(QIODevice::WriteOnly | QIODevice::Truncate); }

    bool isOpen() const { return m_file.isOpen(); }

    void writeProfile(const QVector<float>& x, const QVector<float>& z)
    {
        writePoints(x, z);
        ++m_profile;
    }

    void writeProduct(const QVector<float>& x, const QVector<float>& z, const QByteArray& resultText)
    {
        writePoints(x, z);
        m_file.write(resultText + '\n');
        ++m_profile;
    }

private:
    void writePoints(const QVector<float>& x, const QVector<float>& z)
    {
        // The application sets the user's locale; the format wants the C one.
        locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
        locale_t previous = uselocale(c);
        char line[96];
        for (int i = 0; i < x.size(); ++i) {
            const int n = std::snprintf(line, sizeof line, "%.3f; %d; %.3f;\n", double(x[i]), m_profile, double(z[i]));
            m_file.write(line, n);
        }
        uselocale(previous);
        freelocale(c);
    }

    QFile m_file;
    int m_profile = 0;
};

// A V-groove seen by the sensor: x across the groove in millimetres, z deepest
// in the middle; the groove drifts slowly from profile to profile.
inline void writeGrooveRecording(const QString& path, int profiles, int points)
{
    TestRecorder recorder(path);
    QVector<float> x(points), z(points);
    for (int p = 0; p < profiles; ++p) {
        const float centre = 0.02f * float(p % 200);
        for (int i = 0; i < points; ++i) {
            x[i] = -20.0f + 40.0f * float(i) / float(qMax(1, points - 1));
            const float d = x[i] - centre;
            z[i] = 40.0f + qMax(0.0f, 12.0f - 0.84f * (d < 0 ? -d : d));
        }
        recorder.writeProfile(x, z);
    }
}
