#pragma once
// Objects that live as long as the application, deleted as it ends while its instance is still
// set. A plain child of the application object is deleted only after the instance is cleared, and
// a network access manager's connection thread, still delivering an event then, reads the cleared
// instance and crashes the exit. Made on the main thread, after the application object.

class QObject;

// Gives `object` to the application object and deletes it in the application's first steps of
// ending (a post routine), unless it was deleted before.
void ownForTheApplication(QObject* object);
