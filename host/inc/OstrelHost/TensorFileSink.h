#pragma once

#include "OstrelAux/Logger.h"
#include "OstrelIface/IConfigurable.h"
#include "OstrelIface/ITensorSetSink.h"

#include <cstdio>
#include <set>
#include <string>

namespace Ostrel::Host {

/// The calls by which a complete file takes a name that no file has: `renameat2` with RENAME_NOREPLACE, and
/// `link`; where the storage has neither, `rename` over an empty file that claims the name. Each returns 0,
/// or -1 and sets errno. Tests put storage that lacks them, or fails, in their place.
struct NoReplaceCalls {
    int (*rename)(const char* from, const char* to);
    int (*link)(const char* from, const char* to);
    int (*replace)(const char* from, const char* to) = ::rename;

    static NoReplaceCalls of_system();
};

/// Writes each tensor set as an .npz file, in which `numpy.load` finds a tensor under its data path without
/// the leading slash. As with `numpy.savez`, nothing is compressed. No metadata is stored.
///
/// A file appears under its name only when it is complete, but where the storage can neither rename without
/// replacing nor link: there an empty file, created exclusively, claims the name first. Missing directories
/// are made. `ValueError` is raised for a file name that this sink has written already and for tensors
/// without distinct data paths, and `RuntimeError` for a file that can't be written.
///
/// - "filename": where to write; "%d" stands for the set's ident
/// - "overwrite": whether to replace a file from another run; else finding one is an error
class TensorFileSink : public Aux::Logger, public ITensorSetSink, public IConfigurable {
public:
    explicit TensorFileSink(NoReplaceCalls calls = NoReplaceCalls::of_system());

    Configuration default_configuration() const override;
    /// Starts a new run, in which each name may be written once more.
    void configure(const Configuration& cfg) override;

    bool operator()(const ITensorSet::pointer& in) override;

private:
    std::string m_filename = "tensors-%d.npz";
    bool m_overwrite = false;

    NoReplaceCalls m_calls;

    std::set<std::string> m_written;
};

} // namespace Ostrel::Host
