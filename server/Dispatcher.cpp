#include "Dispatcher.h"

#include "Json.h"

#include <new>

namespace vantorly::server {

namespace {

constexpr std::string_view Root = "root";

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool iequals(std::string_view a, std::string_view b) { return a.size() == b.size() && lower(a) == lower(b); }

std::string jsonString(std::string_view text) {
    wire::JsonWriter w;
    w.string(text);
    return w.take();
}

Answer invalidUri() { return {400, "application/json", Dispatcher::errorBody(400, "Invalid URI")}; }

// An exception inside an implementation, in the framework's form.
Answer failure(std::string_view className, std::string_view message) {
    std::string body = "{\r\n\"errorCode\":500,\r\n\"error\":\r\n{" + jsonString(className) +
                       ":\n{\n\t\"ClassName\": " + jsonString(className) +
                       ",\n\t\"Message\": " + jsonString(message) + "\n}}\r\n}";
    return {500, "application/json", std::move(body)};
}

} // namespace

std::string Dispatcher::errorBody(int code, std::string_view text) {
    return "{\r\n\"errorCode\":" + std::to_string(code) + ",\r\n\"errorText\":" + jsonString(text) + "\r\n}";
}

Dispatcher::Dispatcher(ServiceSet& services) {
    contracts_.reserve(13);
    services::forEachContract([&]<class I>() {
        contracts_.push_back(services::serverContract<I>());
        services.streamLists(contracts_.back());
        impls_.push_back(&services.get<I>());
    });
    soaList_ = "[";
    for (std::size_t i = 0; i < contracts_.size(); ++i) {
        const auto& c = contracts_[i];
        serviceIndex_[lower(c.name)] = i;
        for (const auto& m : c.methods)
            methods_[lower(c.name) + "." + lower(m.name)] = Entry{&c, &m, impls_[i]};
    }
    // Listed in the order of the contract table, as the framework lists them.
    for (std::string_view name :
         {"StockService", "BinService", "SupplierService", "JobService", "JobDocService", "JobItemService",
          "StockDocService", "UserLogsService", "ClientService", "SiteService", "SiteDocService",
          "SiteItemService", "UserService"}) {
        if (soaList_.size() > 1) soaList_ += ',';
        soaList_ += "\"" + std::string(name) + "\",\"1\",1";
    }
    soaList_ += "]";
}

Answer Dispatcher::handle(std::string_view httpMethod, std::string_view path, std::string& body,
                          const CallContext& /*context*/) const {
    // "/root/..." (the model root is matched without regard to case, as the framework does)
    if (path.size() < Root.size() + 1 || path[0] != '/' || !iequals(path.substr(1, Root.size()), Root) ||
        (path.size() > Root.size() + 1 && path[Root.size() + 1] != '/'))
        return {404, "application/json", std::string()};
    std::string_view rest = path.substr(std::min(path.size(), Root.size() + 2));
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);

    const bool isGet = httpMethod == "GET";
    if (iequals(rest, "timestamp"))
        return {200, "text/plain;charset=utf-8", std::to_string(TimeLogNowUtc().value)};
    if (iequals(rest, "stat/soa")) {
        if (!isGet) return invalidUri();
        return {200, "application/json", soaList_};
    }

    std::size_t sep = rest.find_first_of("./");
    if (sep == std::string_view::npos) return invalidUri();
    std::string_view service = rest.substr(0, sep);
    std::string_view method = rest.substr(sep + 1);
    auto svc = serviceIndex_.find(lower(service));
    if (svc == serviceIndex_.end()) return invalidUri();
    if (!method.empty() && method[0] == '_') {
        // Pseudo-methods: only the contract check, and only by POST.
        if (iequals(method, "_contract_") && httpMethod == "POST")
            return {200, "application/json", "{\"result\":[\"1\"]}"};
        return invalidUri();
    }
    auto m = methods_.find(lower(service) + "." + lower(method));
    if (m == methods_.end()) return invalidUri();
    return call(m->second, body);
}

Answer Dispatcher::call(const Entry& e, std::string& body) const {
    std::string name = std::string(e.contract->interfaceName) + "." + std::string(e.method->name);
    try {
        wire::ArgsReader in(body);
        wire::ArrayWriter out{wire::ResultArray{}};
        e.method->invoke(*e.impl, in, out);
        return {200, "application/json", out.finishResult()};
    } catch (const wire::ParamError& p) {
        return {
            406, "application/json",
            errorBody(406, name + " failed parsing " + p.paramName + ": " + p.typeName + " from input JSON")};
    } catch (const wire::WireError&) {
        // The body is not a JSON array of parameters.
        return {406, "application/json", errorBody(406, name + " failed parsing input JSON")};
    } catch (const StorageError& x) {
        return failure("EDatabaseError", x.what());
    } catch (const std::bad_alloc&) {
        return failure("EOutOfMemory", "out of memory in " + name);
    } catch (const std::exception& x) {
        return failure("EServerError", x.what());
    }
}

} // namespace vantorly::server
