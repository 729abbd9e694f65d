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
        m_x.push_back(p.x);
        m_z.push_back(p.z);
        m_profile.push_back(p.profile);
        return isFull();
    }
    // Adds the points from begin on until kMaxPoints are held; returns the
    // first one not added (end when all were).
    const PointLine* add(const PointLine* begin, const PointLine* end)
    {
        const size_t held = m_x.size();
        const size_t count = std::min(size_t(end - begin), kMaxPoints - held);
        m_x.resize(held + count);
        m_z.resize(held + count);
        m_profile.resize(held + count);
        double* const x = m_x.data() + held;
        double* const z = m_z.data() + held;
        double* const profile = m_profile.data() + held;
        for (size_t i = 0; i < count; ++i) {
            x[i] = begin[i].x;
            z[i] = begin[i].z;
            profile[i] = begin[i].profile;
        }
        return begin + count;
    }
    bool isFull() const { return m_x.size() >= kMaxPoints; }
    bool isEmpty() const { return m_x.empty(); }

    // Judges the points held and hands them to use(const PointLine&, bool
    // valid) in their order, then forgets them.
    template <class Use>
    void take(Use&& use)
    {
        const size_t n = m_x.size();
        markValidPoints(m_x.data(), m_z.data(), n, m_unit, m_valid);
        for (size_t i = 0; i < n; ++i)
            use(PointLine{m_x[i], m_profile[i], m_z[i]}, m_valid[i] != 0);
        m_x.clear();
        m_z.clear();
        m_profile.clear();
    }

private:
    ProfileUnit m_unit;
    std::vector<double> m_x;
    std::vector<double> m_z;
    std::vector<double> m_profile;
    std::vector<unsigned char> m_valid;
};
