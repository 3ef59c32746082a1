#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IConfigurable.h"
#include "OstrelIface/ITensorSetSink.h"
#include "OstrelUtil/Persist.h"

#include <set>
#include <string>

namespace Ostrel::Host {

/// Writes each tensor set as an .npz file, in which `numpy.load` finds a tensor under its data path without
/// the leading slash. As with `numpy.savez`, nothing is compressed. No metadata is stored.
///
/// A file appears under its name only when it is complete, and flushed to the disk where the storage can
/// flush; but where the storage can neither rename without replacing nor link, an empty file, created
/// exclusively, claims the name first. Missing directories are made. `ValueError` is raised for a file name
/// that this sink has written already and for tensors without distinct data paths, and `RuntimeError` for a
/// file that can't be written.
///
/// - "filename": where to write; "%d" stands for the set's ident
/// - "overwrite": whether to replace a file from another run; else finding one is an error
class TensorFileSink : public Aux::Logger, public ITensorSetSink, public IConfigurable {
public:
    explicit TensorFileSink(Persist::RenameCalls calls = Persist::RenameCalls::of_system());

    Configuration default_configuration() const override;
    /// Starts a new run, in which each name may be written once more.
    void configure(const Configuration& cfg) override;

    bool operator()(const ITensorSet::pointer& in) override;

private:
    std::string m_filename = "tensors-%d.npz";
    bool m_overwrite = false;

    Persist::RenameCalls m_calls;

    std::set<std::string> m_written;
};

} // namespace Ostrel::Host
