#pragma once
// The names under which class objects, running objects and the objects handed out
// from them are reached on the session bus. Every process that uses the bridge serves
// the object paths below kObjectsPath for the objects it hands to other processes
// (results, and event receivers passed as arguments); the one that registers class
// objects or running objects also owns kBusName and serves kRootPath.
//
// kRootPath, interface kClassesInterface:
//   CreateInstance(s clsid) -> (o object)    a new object of a registered class
//   GetActiveObject(s clsid) -> (o object)   the latest running object of the class
//   Invoke(s clsid, s members, u flags, av arguments) -> (v result)
//       one call from a shell: a new object of the class, each of the dot-separated
//       members but the last read as a property that holds an object, the last invoked
//       by name with the flags (1 method, 2 property get, 4 property put)
// kObjectsPath/<number>, interface kDispatchInterface (the object's IDispatch):
//   GetIDsOfNames(as names) -> (ai dispids)
//   Invoke(i dispid, u flags, av arguments) -> (v result)   arguments first to last
//   Release()                                the caller drops one reference
//
// A CLSID is written "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". An object handed out
// holds one reference for the receiving connection per time it was handed out; Release
// and the connection's end drop them. Values (in `v`): i, u, x, t, y, n, q, b, d and s as
// the variant types of the same size (s: BSTR); o an object of the sending process (an
// IDispatch), "/" for none; (qx) a variant type with a 64-bit payload (VT_EMPTY, VT_NULL,
// VT_ERROR, VT_CY) and (qd) one with a real payload (VT_DATE, VT_R4). An object of the
// receiving process that comes back to it travels as kReturnedPath/<number> in place of
// kObjectsPath/<number>, and arrives as itself. A failing call
// answers the error kErrorPrefix followed by the HRESULT in eight hexadecimal digits
// ("org.lumaro.Lumaro.Error.H80020006"), the exception's description as its message;
// a caller of another user gets org.freedesktop.DBus.Error.AccessDenied.

inline constexpr char kBusName[] = "org.lumaro.Lumaro";
inline constexpr char kRootPath[] = "/org/lumaro/Lumaro";
inline constexpr char kObjectsPath[] = "/org/lumaro/Lumaro/objects";
inline constexpr char kReturnedPath[] = "/org/lumaro/Lumaro/returned";
inline constexpr char kClassesInterface[] = "org.lumaro.Lumaro.Classes";
inline constexpr char kDispatchInterface[] = "org.lumaro.Lumaro.Dispatch";
inline constexpr char kErrorPrefix[] = "org.lumaro.Lumaro.Error.H";
