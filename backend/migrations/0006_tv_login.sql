-- TV sign-in codes. A TV asks for a code (through the platform's service role: the TV side is
-- not this program), shows it, and waits; a signed-in user approves or denies it here. Clients
-- never read the table: the two procedures answer only the code's status text.

create table public.tv_login_codes (
  id uuid primary key default gen_random_uuid(),
  user_code text not null unique check (user_code ~ '^[A-Z0-9]{4}-[A-Z0-9]{4}$'),
  device_code_hash text,  -- the TV's polling secret, hashed; the TV side's business
  status text not null default 'pending'
    check (status in ('pending', 'approved', 'claimed', 'denied', 'expired')),
  user_id uuid references auth.users (id) on delete cascade,  -- who approved or denied it
  created_at timestamptz not null default now(),
  expires_at timestamptz not null default now() + interval '10 minutes',
  decided_at timestamptz
);

alter table public.tv_login_codes enable row level security;
revoke all on table public.tv_login_codes from anon, authenticated;

-- The answer is the code's status after the call, or "not_found". A code decided by another
-- user reads as not found, so nobody learns about other users' sign-ins.
create function private.decide_tv_login(p_user_code text, p_decision text)
returns text
language plpgsql volatile
set search_path = ''
as $$
declare
  v_user uuid := private.require_uid();
  v_code public.tv_login_codes;
begin
  select * into v_code from public.tv_login_codes c where c.user_code = p_user_code for update;
  if not found then
    return 'not_found';
  end if;
  if v_code.status = 'pending' and v_code.expires_at <= now() then
    update public.tv_login_codes c set status = 'expired' where c.id = v_code.id;
    return 'expired';
  end if;
  if v_code.status = 'pending' then
    update public.tv_login_codes c
       set status = p_decision, user_id = v_user, decided_at = now()
     where c.id = v_code.id;
    return p_decision;
  end if;
  if v_code.user_id = v_user or (v_code.status = 'expired' and v_code.user_id is null) then
    return v_code.status;
  end if;
  return 'not_found';
end
$$;

create function public.tv_login_approve(p_user_code text)
returns text
language sql volatile
security definer
set search_path = ''
as $$
  select private.decide_tv_login(p_user_code, 'approved')
$$;

create function public.tv_login_deny(p_user_code text)
returns text
language sql volatile
security definer
set search_path = ''
as $$
  select private.decide_tv_login(p_user_code, 'denied')
$$;

call private.expose_function('tv_login_approve', 'authenticated');
call private.expose_function('tv_login_deny', 'authenticated');
