-- Account deletion with a step-up proof. The edge function "account-deletion-step-up" (service
-- role) asks deletion_step_up_request for a code and e-mails it, then trades the code the user
-- types for a proof through deletion_step_up_verify; delete_own_account accepts a proof once,
-- for the user it was issued to, before it expires. Only hashes of codes and proofs are kept.

create table private.deletion_codes (
  user_id uuid primary key references auth.users (id) on delete cascade,
  code_hash text not null,
  attempts integer not null default 0,
  created_at timestamptz not null default now(),
  expires_at timestamptz not null
);

create table private.deletion_proofs (
  proof_hash text primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  expires_at timestamptz not null
);

create function private.step_up_hash(p_user uuid, p_secret text)
returns text
language sql immutable
set search_path = ''
as $$
  select encode(sha256(convert_to(p_user::text || ':' || p_secret, 'UTF8')), 'hex')
$$;

-- A new six-digit code for the user, replacing an earlier one; null while the previous code is
-- younger than the resend interval (the edge function answers 429).
create function public.deletion_step_up_request(p_user_id uuid)
returns text
language plpgsql volatile
security definer
set search_path = ''
as $$
declare
  v_code text;
begin
  if exists (select 1 from private.deletion_codes d
              where d.user_id = p_user_id
                and d.created_at > now() - private.setting_seconds('deletion_code_resend_seconds', 60)) then
    return null;
  end if;
  -- gen_random_uuid draws from the server's strong random source; its first 32 bits are random.
  v_code := lpad(((('x' || left(gen_random_uuid()::text, 8))::bit(32)::bigint) % 1000000)::text, 6, '0');
  insert into private.deletion_codes (user_id, code_hash, expires_at)
  values (p_user_id, private.step_up_hash(p_user_id, v_code),
          now() + private.setting_seconds('deletion_code_ttl_seconds', 900))
  on conflict (user_id) do update
    set code_hash = excluded.code_hash, attempts = 0, created_at = now(), expires_at = excluded.expires_at;
  return v_code;
end
$$;

-- The proof for a correct, unexpired code (the code is used up), else null (the edge function
-- answers 403). Too many wrong codes use the code up as well.
create function public.deletion_step_up_verify(p_user_id uuid, p_code text)
returns text
language plpgsql volatile
security definer
set search_path = ''
as $$
declare
  v_row private.deletion_codes;
  v_proof text;
begin
  select * into v_row from private.deletion_codes d where d.user_id = p_user_id for update;
  if not found or v_row.expires_at <= now()
     or v_row.attempts >= private.setting_int('deletion_code_max_attempts', 5) then
    return null;
  end if;
  if v_row.code_hash <> private.step_up_hash(p_user_id, btrim(coalesce(p_code, ''))) then
    update private.deletion_codes d set attempts = d.attempts + 1 where d.user_id = p_user_id;
    return null;
  end if;
  delete from private.deletion_codes d where d.user_id = p_user_id;
  v_proof := replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', '');
  insert into private.deletion_proofs (proof_hash, user_id, expires_at)
  values (private.step_up_hash(p_user_id, v_proof), p_user_id,
          now() + private.setting_seconds('deletion_proof_ttl_seconds', 300));
  return v_proof;
end
$$;

-- Deletes the caller's user and, through the foreign keys, every row of theirs. Without a valid
-- proof it refuses with 42501 and deletes nothing.
create function public.delete_own_account(p_step_up_proof text)
returns void
language plpgsql volatile
security definer
set search_path = ''
as $$
declare
  v_user uuid := private.require_uid();
begin
  delete from private.deletion_proofs p
   where p.proof_hash = private.step_up_hash(v_user, coalesce(p_step_up_proof, ''))
     and p.user_id = v_user and p.expires_at > now();
  if not found then
    raise exception 'step-up proof required' using errcode = '42501';
  end if;
  delete from auth.users u where u.id = v_user;
end
$$;

call private.expose_function('deletion_step_up_request', 'service_role');
call private.expose_function('deletion_step_up_verify', 'service_role');
call private.expose_function('delete_own_account', 'authenticated');
