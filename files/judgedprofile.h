#pragma once

// The points of a profile as a reader streams them, held until they can be
// judged together by the one rule of which points were measured
// (markValidPoints): whether an x of 0 was clipped is told by its neighbours.
//
//   if (judged.add(point)) judged.take(use);   // full: judged in a piece
//   or a run: while (begin != end) { begin = judged.add(begin, end);
//                                    if (judged.isFull()) judged.take(use); }
//   ... at the profile's end: judged.take(use);
//
// At most kMaxPoints are held, so a run of points longer than any sensor's
// profile (a file that is no recording) costs no more memory: it is judged in
// pieces of that many, each piece as if it were the whole profile.

#include "pointvalidity.h"
#include "recordingformat.h"

#include <algorithm>
#include <vector>

class JudgedProfile {
public:
    static constexpr size_t kMaxPoints = size_t(1) << 16;

    explicit JudgedProfile(ProfileUnit unit) : m_unit(unit) {}

    // True once kMaxPoints are held: take them before the next add.
    bool add(const PointLine& p)
    {
        m_points.push_back(p);
        return isFull();
    }
    // Adds the points from begin on until kMaxPoints are held; returns the
    // first one not added (end when all were).
    const PointLine* add(const PointLine* begin, const PointLine* end)
    {
        const size_t count = std::min(size_t(end - begin), kMaxPoints - m_points.size());
        m_points.insert(m_points.end(), begin, begin + count);
        return begin + count;
    }
    bool isFull() const { return m_points.size() >= kMaxPoints; }
    bool isEmpty() const { return m_points.empty(); }

    // Judges the points held and hands them to use(const PointLine&, bool
    // valid) in their order, then forgets them.
    template <class Use>
    void take(Use&& use)
    {
        const PointLine* const points = m_points.data();
        const size_t n = m_points.size();
        markValidPointsOf(
            n, m_unit, m_valid, [points](size_t i) { return points[i].x; },
            [points](size_t i) { return points[i].z; });
        for (size_t i = 0; i < n; ++i)
            use(points[i], m_valid[i] != 0);
        m_points.clear();
    }

private:
    ProfileUnit m_unit;
    std::vector<PointLine> m_points;
    std::vector<unsigned char> m_valid;
};
