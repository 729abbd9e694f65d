/*
 * Closes HDF5 identifiers by their kind. It keeps, per thread, the innermost error text of a
 * failed call, so that the text survives later library calls that clear the stack until lastError
 * reads it.
 */
#include "hdf5handle.h"

namespace hdf5 {

namespace {

thread_local QString t_kept;

} // namespace

bool Handle::reset()
{
    if (m_id < 0)
        return true;
    // The handle is invalidated before closing, so the destructor never retries a failed close.
    const hid_t id = std::exchange(m_id, H5I_INVALID_HID);
    switch (H5Iget_type(id)) {
    case H5I_FILE:
        // Closing a file or dataset can write data, so a failure here keeps its error for
        // lastError.
        return kept(H5Fclose(id)) >= 0;
    case H5I_GROUP:
        return H5Gclose(id) >= 0;
    case H5I_DATASET:
        return kept(H5Dclose(id)) >= 0;
    case H5I_DATASPACE:
        return H5Sclose(id) >= 0;
    case H5I_DATATYPE:
        return H5Tclose(id) >= 0;
    case H5I_ATTR:
        return H5Aclose(id) >= 0;
    case H5I_GENPROP_LST:
        return H5Pclose(id) >= 0;
    default:
        return H5Idec_ref(id) >= 0;
    }
}

void quietErrors()
{
    static const bool noCloseAtExit = H5dont_atexit() >= 0;
    Q_UNUSED(noCloseAtExit);
    thread_local bool quiet = false;
    if (!quiet) {
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        quiet = true;
    }
    // Forgets an error kept by an earlier operation on this thread.
    t_kept.clear();
}

namespace {

herr_t firstEntry(unsigned position, const H5E_error2_t* entry, void* data)
{
    if (position == 0 && entry->desc)
        *static_cast<QString*>(data) = QString::fromLocal8Bit(entry->desc);
    // Returning 0 continues the walk; only entry 0 is kept.
    return 0;
}

} // namespace

void keepError()
{
    // Walked upwards the stack begins where the error arose: a failed system
    // call's entry quotes the system's message.
    QString text;
    H5Ewalk2(H5E_DEFAULT, H5E_WALK_UPWARD, firstEntry, &text);
    const QString quoted = QStringLiteral("error message = '");
    const int at = text.indexOf(quoted);
    if (at >= 0) {
        const int from = at + quoted.size();
        const int to = text.indexOf(QLatin1Char('\''), from);
        // An empty or unclosed quote leaves the whole description.
        if (to > from)
            text = text.mid(from, to - from);
    }
    if (!text.isEmpty())
        t_kept = text;
}

QString lastError(const QString& fallback)
{
    const QString text = t_kept.isEmpty() ? fallback : t_kept;
    t_kept.clear();
    return text;
}

} // namespace hdf5
