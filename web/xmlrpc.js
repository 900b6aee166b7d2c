// XML-RPC over fetch: the client of the service's interface.
//
//   call(methodName, params)            one XML-RPC call to the service; resolves to the answer value
//   request(objName, methodName, ...args)  the service's one method: requestHandler(objName, methodName, [args])
//   Fault                               the error a fault answer rejects with (code, faultString)
//
// Values: numbers (integers as <int>, others as <double>), strings, booleans, Date (dateTime.iso8601),
// arrays, plain objects (struct); answers map back the same way.
export class Fault extends Error {
  constructor(code, faultString) {
    super(faultString);
    this.name = 'Fault';
    this.code = code;
    this.faultString = faultString;
  }
}

export async function call(methodName, params = []) {
  throw new Error('not built yet');
}

export function request(objName, methodName, ...args) {
  return call('requestHandler', [objName, methodName, args]);
}
