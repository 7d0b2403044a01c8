// A school's roster as OneRoster 1.2 CSV (orgs, classes, users, enrollments),
// from a folder or a zip, and what importing it would change.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

namespace klas::roster {

struct Person {
  std::string sourcedId, name;
};
struct Class {
  std::string sourcedId, title;
  std::vector<Person> teachers, pupils;  // in the files' order
};
struct Roster {
  std::vector<Class> classes;  // active classes with their active enrollments
};

// Throws std::runtime_error naming the file and line that cannot be read.
Roster Read(const std::string& zipOrDir);

// What weegklas holds now, in the roster's terms (matched by sourcedId).
struct Held {
  struct HeldClass {
    std::string sourcedId, title;
    std::map<std::string, std::string> pupils;  // sourcedId -> name
  };
  std::vector<HeldClass> classes;
  std::map<std::string, std::string> pupilClass;  // pupil sourcedId -> class sourcedId
  std::set<std::string> teachers;                 // sourcedIds of teachers held
};

struct Change {
  enum Kind { AddClass, RenameClass, AddTeacher, AddPupil, RenamePupil, MovePupil, RemovePupil } kind;
  std::string classId, classTitle, personId, personName, fromClassId;
  std::string Describe() const;  // one line in Dutch for the admin
};

struct Plan {
  std::vector<Change> changes;
  // Classes where more than half of the pupils would move or go: held until confirmed.
  std::vector<std::string> heldClasses;
  bool Holds(const std::string& classId) const;
};
Plan MakePlan(const Roster& roster, const Held& held);

}  // namespace klas::roster
