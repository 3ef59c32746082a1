#pragma once

#include "OstrelIface/ITensorSet.h"

#include <map>
#include <string>
#include <vector>

namespace Ostrel::Aux::TensorDM {

ITensorSet::pointer as_tensorset(const ITensor::vector& tensors, int ident = 0,
                                 Configuration metadata = Json::objectValue);

/// Finds tensors by their "datapath" and "datatype" metadata.
class TensorIndex {
public:
    explicit TensorIndex(const ITensor::vector& tensors);
    /// Null counts as empty.
    explicit TensorIndex(const ITensor::shared_vector& tensors);

    /// Among the tensors of that type, the first at exactly that path; else the first whose whole path
    /// matches it as a regular expression; else `def`.
    ITensor::pointer get(const std::string& datapath, const std::string& datatype,
                         ITensor::pointer def = nullptr) const;

    /// The tensors below `datapath`, by the rest of their paths, less those of any tree, graph or dataset
    /// that lies there. Raises `ValueError` if two share a path.
    std::map<std::string, ITensor::pointer> parts(const std::string& datapath) const;

private:
    struct Entry {
        std::string datapath;
        std::string datatype;
        ITensor::pointer tensor;
    };

    std::vector<Entry> m_tens;
};

} // namespace Ostrel::Aux::TensorDM
