/*
 * Finds tensors by the data path and datatype in their metadata. `TensorIndex` copies both out
 * once, keeping the order of the tensors, and answers two kinds of question: `get` looks for one
 * tensor by path or pattern, and `parts` collects what belongs to a path. Path comparisons go by
 * whole components, divided by "/".
 */
#include "OstrelAux/TensorDMcommon.h"

#include "OstrelAux/SimpleTensorSet.h"
#include "OstrelUtil/Exceptions.h"

#include <algorithm>
#include <optional>
#include <regex>

namespace Ostrel::Aux::TensorDM {

namespace {

std::optional<std::regex> as_pattern(const std::string& datapath)
{
    try {
        return std::regex(datapath);
    } catch (const std::regex_error&) {
        // Still a good path, which matches only itself.
        return std::nullopt;
    }
}

// "a/b" lies below "a", but "ab" and "a" itself do not.
bool lies_below(const std::string& path, const std::string& top)
{
    return path.size() > top.size() && path.starts_with(top) && path[top.size()] == '/';
}

bool stands_alone(const std::string& datatype)
{
    return datatype == "pctree" || datatype == "pcgraph" || datatype == "pcdataset";
}

} // namespace

ITensorSet::pointer as_tensorset(const ITensor::vector& tensors, int ident, Configuration metadata)
{
    return std::make_shared<SimpleTensorSet>(ident, std::move(metadata),
                                             std::make_shared<const ITensor::vector>(tensors));
}

TensorIndex::TensorIndex(const ITensor::vector& tensors)
{
    for (const ITensor::pointer& tensor : tensors) {
        // Null tensors and those without a data path are left out, so entries always have a
        // tensor.
        const Configuration metadata = tensor ? tensor->metadata() : Configuration();
        if (metadata.isObject() && metadata["datapath"].isString()) {
            m_tens.push_back(
                {metadata["datapath"].asString(), Ostrel::get<std::string>(metadata, "datatype"), tensor});
        }
    }
}

// A null list gives an empty index.
TensorIndex::TensorIndex(const ITensor::shared_vector& tensors)
    : TensorIndex(tensors ? *tensors : ITensor::vector())
{
}

ITensor::pointer TensorIndex::get(const std::string& datapath, const std::string& datatype,
                                  ITensor::pointer def) const
{
    // Exact matches go first over the whole list, so a path with characters special to patterns
    // still finds itself, and an earlier tensor that merely matches cannot take its place. Within
    // each pass the first entry wins.
    for (const Entry& entry : m_tens) {
        if (entry.datatype == datatype && entry.datapath == datapath) {
            return entry.tensor;
        }
    }
    if (const auto pattern = as_pattern(datapath)) {
        for (const Entry& entry : m_tens) {
            if (entry.datatype == datatype && std::regex_match(entry.datapath, *pattern)) {
                return entry.tensor;
            }
        }
    }
    return def;
}

std::map<std::string, ITensor::pointer> TensorIndex::parts(const std::string& datapath) const
{
    // Paths of trees, graphs and datasets further down, which own what lies below them. If "t/g"
    // is a graph, then neither it nor "t/g/x" is a part of "t".
    std::vector<std::string> nested;
    for (const Entry& entry : m_tens) {
        if (stands_alone(entry.datatype) && lies_below(entry.datapath, datapath)) {
            nested.push_back(entry.datapath);
        }
    }

    std::map<std::string, ITensor::pointer> found;
    for (const Entry& entry : m_tens) {
        const auto owns = [&](const std::string& top) { return lies_below(entry.datapath, top); };
        if (!lies_below(entry.datapath, datapath) || stands_alone(entry.datatype) ||
            std::ranges::any_of(nested, owns)) {
            continue;
        }
        // Reached only for parts of this path, so repeated paths elsewhere in the index do no harm
        // here.
        if (!found.emplace(entry.datapath.substr(datapath.size() + 1), entry.tensor).second) {
            raise<ValueError>("two tensors have the data path \"%s\"", entry.datapath);
        }
    }
    return found;
}

} // namespace Ostrel::Aux::TensorDM
