#include "toolkit/foundation/values/values.h"

#include <pthread.h>

#include "engine/prefs/prefs.h"

namespace Pelmar {

std::string ISaveLevelStatic::LevelKey(std::string_view id) {
  std::string key = pre;
  key += '-';
  key += id;
  return key;
}

std::string ISaveLevelStatic::ExperienceKey(std::string_view id) { return LevelKey(id) + "-experience"; }

void ISaveLevelStatic::saveLevel(std::string_view id, int level, int experience) {
  if (id.empty()) return;
  engine::Prefs::setInt(LevelKey(id), level);
  engine::Prefs::setInt(ExperienceKey(id), experience);
}

void ISaveLevelStatic::getLevel(std::string_view id, int& level, int& experience) {
  level = engine::Prefs::getInt(LevelKey(id), 0);
  experience = engine::Prefs::getInt(ExperienceKey(id), 0);
}

}  // namespace Pelmar

namespace {
// The table's lock for the whole process, preferring writers where the C library lets us
// choose (glibc's default prefers readers, which can starve a writer for seconds).
pthread_rwlock_t* tableLock() {
  static pthread_rwlock_t* lock = [] {
    static pthread_rwlock_t l;
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
#ifdef __GLIBC__
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
#endif
    pthread_rwlock_init(&l, &attr);
    pthread_rwlockattr_destroy(&attr);
    return &l;
  }();
  return lock;
}
}  // namespace

void GlobalVariables::Lock::lock() { pthread_rwlock_wrlock(tableLock()); }
void GlobalVariables::Lock::unlock() { pthread_rwlock_unlock(tableLock()); }
void GlobalVariables::Lock::lock_shared() { pthread_rwlock_rdlock(tableLock()); }
void GlobalVariables::Lock::unlock_shared() { pthread_rwlock_unlock(tableLock()); }

// Made on first use, so that no order of static initialisation can reach it before it exists.
GlobalVariables::Dictionary& GlobalVariables::variablesDictionary() {
  static Dictionary dictionary;
  return dictionary;
}
