#include "mqtt/MosquittoHandle.h"

#include <mosquitto.h>

#include <cstring>
#include <stdexcept>

#include "mqtt/MqttTopics.h"

namespace pelmora::ctl {
namespace {

static_assert(kMqttFirstProtocol == MQTT_PROTOCOL_V5);

// libmosquitto wants one initialisation per process, before any client is made.
void InitialiseOnce() {
    static const bool done = [] {
        mosquitto_lib_init();
        std::atexit([] { mosquitto_lib_cleanup(); });
        return true;
    }();
    (void)done;
}

void Check(int result, const char* what) {
    if (result != MOSQ_ERR_SUCCESS) {
        throw std::runtime_error(std::string("MQTT: cannot ") + what + ": " +
                                 MosquittoErrorText(result, errno));
    }
}

}  // namespace

void MosquittoDeleter::operator()(mosquitto* client) const {
    mosquitto_destroy(client);
}

MosquittoHandle MakeMosquittoClient(const MqttSettings& settings, void* userData) {
    InitialiseOnce();
    // A fresh session each time: readings that matter wait in our queue, not in the broker.
    MosquittoHandle client(mosquitto_new(nullptr, true, userData));
    if (!client) throw std::runtime_error("MQTT: cannot make a client: " + std::string(std::strerror(errno)));
    Check(mosquitto_threaded_set(client.get(), true), "use a network thread");
    Check(mosquitto_int_option(client.get(), MOSQ_OPT_PROTOCOL_VERSION, kMqttFirstProtocol),
          "speak MQTT 5");
    Check(mosquitto_int_option(client.get(), MOSQ_OPT_SEND_MAXIMUM, kMqttSendWindow),
          "set the send window");
    if (settings.user) {
        Check(mosquitto_username_pw_set(client.get(), settings.user->c_str(),
                                        settings.password ? settings.password->c_str() : nullptr),
              "set the user");
    }
    if (settings.caFile) {
        Check(mosquitto_tls_set(client.get(), settings.caFile->c_str(), nullptr, nullptr, nullptr,
                                nullptr),
              ("use the CA file '" + *settings.caFile + "'").c_str());
    } else if (settings.broker.tls) {
        // mqtts:// without a CA file of its own: the system's certificate authorities vouch.
        Check(mosquitto_int_option(client.get(), MOSQ_OPT_TLS_USE_OS_CERTS, 1),
              "use the system's certificate authorities");
    }
    const std::string willTopic = ProgramStatusTopic(settings.broker.prefix);
    Check(mosquitto_will_set(client.get(), willTopic.c_str(), static_cast<int>(kProgramWill.size()),
                             kProgramWill.data(), 1, true),
          "set the last will");
    return client;
}

std::string MosquittoErrorText(int result, int errnoValue) {
    if (result == MOSQ_ERR_ERRNO) return std::strerror(errnoValue);
    // libmosquitto has no words of its own for the one, and says "lost" twice with the other.
    if (result == MOSQ_ERR_KEEPALIVE) {
        return "no answer within " + std::to_string(kMqttKeepAliveSeconds) + " s";
    }
    if (result == MOSQ_ERR_CONN_LOST) return "the connection closed";
    return mosquitto_strerror(result);
}

}  // namespace pelmora::ctl
