#include "quaylink/QuaylinkTestKit.h"

namespace Quaylink::Test {
Tap::Tap() = default;
Tap::~Tap() = default;
std::vector<Tap::Record> Tap::Records() const { return {}; }
std::vector<Tap::Record> Tap::RecordsOf(int) const { return {}; }
void Tap::Clear() {}
void Tap::Add(Record) {}
bool WaitIdle(std::chrono::milliseconds) { return true; }
FakePeer::FakePeer(int moduleId) : client_(moduleId, false, false) {}
FakePeer::~FakePeer() = default;
std::vector<Message> FakePeer::Received() const { return {}; }
std::vector<Message> FakePeer::ReceivedOf(int) const { return {}; }
bool FakePeer::WaitFor(int, Message*, std::size_t, std::chrono::milliseconds) { return false; }
void FakePeer::Clear() {}
void FakePeer::Answer(int, int, std::string) {}
void FakePeer::AnswerWith(int, int, std::function<std::optional<std::string>(const Message&)>) {}
void FakePeer::StopAnswering(int) {}
bool FakePeer::Post(int, int, const std::string&) { return false; }
void FakePeer::OnMessage(TagQuaylinkItem&) {}
}  // namespace Quaylink::Test
