[header_begin]
Last callers on ZiRORO:
[user_on]
@name() is online on node @node().
[user_off]
@name() has left the system at @logout(hh.nn).
[header_end]
---
Total @totalusers() users (@newusers("@newusers()","no") new users).
