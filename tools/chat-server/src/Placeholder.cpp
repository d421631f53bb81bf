// Keeps the server library non-empty until its first source lands.
namespace zorvane::chatserver {
void placeholder() {}
} // namespace zorvane::chatserver
